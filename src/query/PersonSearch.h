#pragma once

#include <QString>

#include "data/NameGrams.h"
#include "data/ShortNameIndex.h"
#include "query/PersonQueryBuilder.h"

// What the person list's search box finds. A text with a digit in it is a number: the person's
// 编号, or the 证件号码 in any form it may be stored in (15 or 18 digits, either case of x); any
// other text is part of a name, found through the same name indexes as the query window's
// search. Surrounding spaces do not count; an empty text finds everyone.
namespace PersonSearch {

PersonQueryBuilder::Condition condition(
    const QString& text, NameGrams::Index nameIndex = NameGrams::Index::None,
    ShortNameIndex::Kind shortIndex = ShortNameIndex::Kind::None);

}  // namespace PersonSearch
