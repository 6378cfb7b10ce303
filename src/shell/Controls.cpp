/*
 * Builds the shell's standard widgets with shared settings and wires keys between them. The
 * factories make editable combo boxes, date pickers bounded by one shared date range, and
 * read-only grids with single-row selection, as QTableView or GridView. enterClicks and saveKey
 * attach window shortcuts to buttons. keepsEnter lets a widget take Return and Enter itself before
 * such a shortcut fires.
 */
#include "shell/Controls.h"

#include <QApplication>

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QHeaderView>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPushButton>
#include <QShortcut>
#include <QTableView>

#include "shell/DateBox.h"
#include "shell/GridView.h"
#include "shell/OptionalDateEdit.h"

namespace Controls {

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items) {
  auto* box = new QComboBox(parent);
  box->setObjectName(QLatin1String(name));
  // Editable with NoInsert: typed text never becomes an item.
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->addItems(items);
  // Starts with no item chosen and empty text.
  box->setCurrentIndex(-1);
  box->setEditText(QString());
  return box;
}

namespace {

// Both kinds of picker share these bounds.
const QDate kEarliest(1753, 1, 1);
const QDate kLatest(9999, 12, 31);

void setUp(QDateEdit* picker, const char* name) {
  picker->setObjectName(QLatin1String(name));
  picker->setCalendarPopup(true);
  picker->setDisplayFormat(QStringLiteral("yyyy-M-d"));
}

}  // namespace

QDateEdit* datePicker(QWidget* parent, const char* name) {
  auto* picker = new DateBox(parent);
  setUp(picker, name);
  picker->setDateRange(kEarliest, kLatest);
  picker->setDate(QDate::currentDate());
  return picker;
}

OptionalDateEdit* optionalDatePicker(QWidget* parent, const char* name) {
  auto* picker = new OptionalDateEdit(parent);
  setUp(picker, name);
  picker->setPickableRange(kEarliest, kLatest);
  picker->setDate(QDate::currentDate());
  return picker;
}

namespace {

template <typename View>
View* readOnlyGrid(QWidget* parent, QAbstractItemModel* model) {
  auto* view = new View(parent);
  // Every grid gets the same object name.
  view->setObjectName(QStringLiteral("DataGrid1"));
  view->setModel(model);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  // Rows keep a fixed height; columns can be resized by hand.
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  return view;
}

}  // namespace

QTableView* grid(QWidget* parent, QAbstractItemModel* model) {
  return readOnlyGrid<QTableView>(parent, model);
}

GridView* largeGrid(QWidget* parent, QAbstractItemModel* model) {
  return readOnlyGrid<GridView>(parent, model);
}

void fitColumnsToFirstRows(QTableView* grid) {
  auto* large = qobject_cast<GridView*>(grid);
  // A large grid holds the rows from its top line: measure from the first row.
  if (large) large->setCurrentRow(large->rowCount() > 0 ? 0 : -1);
  constexpr int kMeasuredRows = GridView::kLeastRows;
  // Only kLeastRows rows are measured, so a large model is not scanned whole.
  grid->horizontalHeader()->setResizeContentsPrecision(kMeasuredRows);
  grid->verticalHeader()->setResizeContentsPrecision(kMeasuredRows);
  grid->resizeColumnsToContents();
  // A plain grid selects its first cell after sizing; a large one got its row above.
  if (!large && grid->model()->rowCount() > 0) grid->setCurrentIndex(grid->model()->index(0, 0));
}

QPushButton* button(QWidget* parent, const char* name, const QString& caption) {
  auto* result = new QPushButton(caption, parent);
  result->setObjectName(QLatin1String(name));
  return result;
}

void enterClicks(QWidget* window, QPushButton* button) {
  button->setDefault(true);
  // Covers both Return and the keypad's Enter.
  for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
    auto* shortcut = new QShortcut(key, window);
    QObject::connect(shortcut, &QShortcut::activated, button, [window, button] {
      // A focused, enabled push button of this window takes the press; otherwise the given button
      // does, if enabled.
      auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
      if (focused && focused->window() == window && focused->isEnabled())
        focused->click();
      else if (button->isEnabled())
        button->click();
    });
  }
}

namespace {

class EnterKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Accepting ShortcutOverride gives the key to the widget as a key press instead of firing a
    // shortcut.
    if (event->type() == QEvent::ShortcutOverride) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void keepsEnter(QWidget* widget) {
  // The filter is the widget's child and goes with it.
  widget->installEventFilter(new EnterKeeper(widget));
}

void tabChain(std::initializer_list<QWidget*> widgets) {
  const QWidget* previous = nullptr;
  for (QWidget* widget : widgets) {
    // Links each widget to the next: a to b, then b to c.
    if (previous) QWidget::setTabOrder(const_cast<QWidget*>(previous), widget);
    previous = widget;
  }
}

void saveKey(QWidget* window, QPushButton* save) {
  auto* shortcut = new QShortcut(QKeySequence::Save, window);
  // A disabled save button ignores the platform's save key.
  QObject::connect(shortcut, &QShortcut::activated, save, [save] {
    if (save->isEnabled()) save->click();
  });
}

}  // namespace Controls
