/*
 * A grouped form of a person's fields in a labelled grid, shared by the entry and edit windows.
 * The entry variant adds the sex and document-type lists, a remarks box, a red hint beside the
 * number, and auto-fill from a typed 身份证 number through `autoFill_`. reset() and showPerson() put
 * values in, and person() reads every field back into a PersonRecord. Both reset() and
 * showPerson() call `autoFill_.forget()`, so auto-fill only overwrites what it put in itself since
 * then.
 */
#include "persons/PersonPanel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "persons/IdentityHint.h"
#include "shell/Controls.h"
#include "shell/OptionalDateEdit.h"

namespace {

QLineEdit* lineEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// The shown text rather than an item, so a value typed or loaded outside the list is kept.
QString textOf(const QComboBox* box) {
  return box->currentText();
}

void setText(QComboBox* box, const QString& text) {
  // A stored value not among the items still shows as the box's text.
  const int at = box->findText(text, Qt::MatchExactly);
  // findText gives -1 for a value outside the items. The index is then cleared and the text set
  // directly.
  box->setCurrentIndex(at);
  box->setEditText(text);
}

}  // namespace

PersonPanel::PersonPanel(Variant variant, QWidget* parent)
    : QGroupBox(QStringLiteral("人员信息"), parent), variant_(variant) {
  setObjectName(QStringLiteral("Frame1"));
  // Only the entry variant gets fixed lists. The other variant starts its combo boxes without
  // items.
  const bool entry = variant == Variant::Entry;
  const QStringList sexes =
      entry ? QStringList{QStringLiteral("男"), QStringLiteral("女")} : QStringList{};
  const QStringList idTypes =
      entry ? QStringList{QStringLiteral("身份证"), QStringLiteral("军官证")} : QStringList{};

  txtName = lineEdit(this, "txtName");
  txtBirthday = Controls::optionalDatePicker(this, "txtBirthday");
  txtSex = Controls::comboBox(this, "txtSex", sexes);
  txtAge = lineEdit(this, "txtAge");
  txtIdtype = Controls::comboBox(this, "txtIdtype", idTypes);
  txtId = lineEdit(this, "txtId");
  txtWork = lineEdit(this, "txtWork");
  // Titles arrive later through setTitles, because they are read from the database.
  txtZc = Controls::comboBox(this, "txtZc", {});
  dtpRigDate = Controls::optionalDatePicker(this, "dtpRigDate");
  txtXgtime = Controls::optionalDatePicker(this, "txtXgtime");
  txtReason = lineEdit(this, "txtReason");
  txtCity = lineEdit(this, "txtCity");
  txtZoon = lineEdit(this, "txtZoon");
  txtPostcode = lineEdit(this, "txtPostcode");
  txtAddress = lineEdit(this, "txtAddress");
  txtMobil = lineEdit(this, "txtMobil");
  txtTelphone = lineEdit(this, "txtTelphone");

  auto* grid = new QGridLayout(this);
  grid->setHorizontalSpacing(8);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  // Labels are numbered Label1, Label2 and so on in the order the rows below create them.
  int labelNumber = 1;
  auto label = [&](const QString& text, QWidget* buddy) {
    auto* l = new QLabel(text, this);
    l->setObjectName(QStringLiteral("Label%1").arg(labelNumber++));
    l->setBuddy(buddy);
    return l;
  };
  // A pair fills columns 0 to 3 of one row: a label, its field, a second label and a second field.
  auto pair = [&](int row, const QString& leftText, QWidget* left, const QString& rightText,
                  QWidget* right) {
    grid->addWidget(label(leftText, left), row, 0);
    grid->addWidget(left, row, 1);
    grid->addWidget(label(rightText, right), row, 2);
    grid->addWidget(right, row, 3);
  };
  // A wide field takes columns 1 to 3. Its label stays top-aligned for the taller remarks box.
  auto wide = [&](int row, const QString& text, QWidget* field) {
    grid->addWidget(label(text, field), row, 0, Qt::AlignTop);
    grid->addWidget(field, row, 1, 1, 3);
  };
  pair(0, QStringLiteral("人员姓名:"), txtName, QStringLiteral("出生年月:"), txtBirthday);
  pair(1, QStringLiteral("人员性别:"), txtSex, QStringLiteral("人员年龄:"), txtAge);
  pair(2, QStringLiteral("证件类型:"), txtIdtype, QStringLiteral("证件号码:"), txtId);
  pair(3, QStringLiteral("前工作单位:"), txtWork,
       entry ? QStringLiteral("职称称谓:") : QStringLiteral("职称:"), txtZc);
  pair(4, QStringLiteral("登记日期:"), dtpRigDate, QStringLiteral("下岗时间:"), txtXgtime);
  pair(5, QStringLiteral("下岗原因:"), txtReason, QStringLiteral("所在城市:"), txtCity);
  pair(6, QStringLiteral("所在区县:"), txtZoon, QStringLiteral("邮政编码:"), txtPostcode);
  wide(7, QStringLiteral("详细地址:"), txtAddress);
  pair(8, QStringLiteral("手机电话:"), txtMobil, QStringLiteral("家庭电话:"), txtTelphone);
  if (entry) {
    content = new QPlainTextEdit(this);
    content->setObjectName(QStringLiteral("content"));
    content->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    content->setTabChangesFocus(true);
    content->setFixedHeight(72);
    wide(9, QStringLiteral("备注:"), content);
    lblIdCheck = new QLabel(this);
    lblIdCheck->setObjectName(QStringLiteral("lblIdCheck"));
    lblIdCheck->setTextFormat(Qt::PlainText);
    QPalette red = lblIdCheck->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblIdCheck->setPalette(red);
    // The hint sits in a fifth column of the 证件类型/证件号码 row.
    grid->addWidget(lblIdCheck, 2, 4);
    // The hint follows both the number and the type, so switching to 军官证 clears it.
    connect(txtId, &QLineEdit::textChanged, this, &PersonPanel::showIdCheck);
    connect(txtIdtype, &QComboBox::currentTextChanged, this, &PersonPanel::showIdCheck);
    // Only the clerk's own typing fills the fields: a loaded person shows as stored.
    connect(txtId, &QLineEdit::textEdited, this, &PersonPanel::fillFromIdNumber);
  }
  reset();
}

void PersonPanel::reset() {
  // Only the panel's own line edits are cleared. The text inside combo boxes and date pickers
  // belongs to them and is reset separately below.
  for (QLineEdit* edit : findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) edit->clear();
  for (QComboBox* box : {txtSex, txtIdtype, txtZc}) {
    // Index -1 plus empty edit text leaves a box blank even when it has items.
    box->setCurrentIndex(-1);
    box->setEditText(QString());
  }
  // Only the registration is today's; a birth or lay-off date nobody typed stays unknown.
  dtpRigDate->setDate(QDate::currentDate());
  txtBirthday->clear();
  txtXgtime->clear();
  if (content) content->clear();
  autoFill_.forget();
}

void PersonPanel::setTitles(const QStringList& titles) {
  const QString text = txtZc->currentText();
  // clear() drops both the items and the text, so the current text is saved first and set back
  // afterwards.
  txtZc->clear();
  txtZc->addItems(titles);
  setText(txtZc, text);
}

void PersonPanel::showPerson(const PersonRecord& p) {
  txtName->setText(p.name);
  setText(txtSex, p.sex);
  txtAge->setText(p.age);
  txtBirthday->setOptionalDate(p.birthday);
  txtWork->setText(p.formerEmployer);
  setText(txtZc, p.title);
  txtXgtime->setOptionalDate(p.laidOff);
  txtReason->setText(p.reason);
  txtCity->setText(p.city);
  txtZoon->setText(p.district);
  txtAddress->setText(p.address);
  txtPostcode->setText(p.postcode);
  txtTelphone->setText(p.homePhone);
  txtMobil->setText(p.mobile);
  dtpRigDate->setOptionalDate(p.registered);
  setText(txtIdtype, p.idType);
  txtId->setText(p.idNumber);
  if (content) content->setPlainText(p.remarks);
  // The loaded values were not filled in by auto-fill, so later typing must not treat them as its
  // own.
  autoFill_.forget();
}

void PersonPanel::showIdCheck() {
  // Trimmed the same way as person(), so the hint judges the number that would be stored.
  lblIdCheck->setText(IdentityHint::reasonFor(textOf(txtIdtype), txtId->text().trimmed()));
}

void PersonPanel::fillFromIdNumber() {
  const IdentityAutoFill::Fields shown{txtBirthday->optionalDate(), textOf(txtSex), txtAge->text()};
  const IdentityAutoFill::Fields filled =
      autoFill_.apply(textOf(txtIdtype), txtId->text().trimmed(), shown, QDate::currentDate());
  // When nothing changed, no field is rewritten, which leaves the clerk's cursor and selections
  // alone.
  if (filled == shown) return;
  txtBirthday->setOptionalDate(filled.birthday);
  setText(txtSex, filled.sex);
  txtAge->setText(filled.age);
}

PersonRecord PersonPanel::person() const {
  PersonRecord p;
  p.name = txtName->text();
  p.sex = textOf(txtSex);
  p.age = txtAge->text();
  p.birthday = txtBirthday->optionalDate();
  p.formerEmployer = txtWork->text();
  p.title = textOf(txtZc);
  p.laidOff = txtXgtime->optionalDate();
  p.reason = txtReason->text();
  p.city = txtCity->text();
  p.district = txtZoon->text();
  p.address = txtAddress->text();
  p.postcode = txtPostcode->text();
  p.homePhone = txtTelphone->text();
  p.mobile = txtMobil->text();
  p.registered = dtpRigDate->optionalDate();
  p.idType = textOf(txtIdtype);
  // Blanks around a number are never part of it: the look-ups find it as typed without them.
  p.idNumber = txtId->text().trimmed();
  // The non-entry variant has no remarks box, so its person always carries empty remarks.
  p.remarks = content ? content->toPlainText() : QString();
  return p;
}
