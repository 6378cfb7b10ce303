#pragma once

#include <QStringList>
#include <initializer_list>

class GridView;
class QAbstractItemModel;
class QComboBox;
class QDateEdit;
class QPushButton;
class OptionalDateEdit;
class QTableView;
class QWidget;

// The common controls of the windows, built the one way they all use them.
namespace Controls {

// A drop-down list that also takes typed text; typed text never becomes an item.
QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items = {});
// A date picker showing the short date form, on today; one Tab stop, and it takes a typed date
// (see DateBox).
QDateEdit* datePicker(QWidget* parent, const char* name);
// The same for a date a record may lack: it may also be empty (see OptionalDateEdit).
OptionalDateEdit* optionalDatePicker(QWidget* parent, const char* name);
// A read-only grid (`DataGrid1`) over a model: whole rows selected, fixed row heights and
// interactive column widths, so that the view never measures rows or reads every one.
QTableView* grid(QWidget* parent, QAbstractItemModel* model);
// The same over a model that may hold millions of rows: the grid keeps a screenful of them.
GridView* largeGrid(QWidget* parent, QAbstractItemModel* model);
// Sizes a grid's columns to its heading and first rows only: measuring more would read them
// from a register of any size. Then puts the cursor on the first row, if any.
void fitColumnsToFirstRows(QTableView* grid);
// A push button with its object name.
QPushButton* button(QWidget* parent, const char* name, const QString& caption);
// Return or Enter clicks the button that has the focus, and anywhere else in the window
// `button`, its default button.
void enterClicks(QWidget* window, QPushButton* button);
// Return or Enter in `widget` goes to the widget itself (a folder list opening a folder, a box
// that checks what was typed) rather than to the window's default button.
void keepsEnter(QWidget* widget);
// Tab moves through the widgets in this order.
void tabChain(std::initializer_list<QWidget*> widgets);
// Ctrl+S anywhere in the window clicks its 保存 button, when that is enabled.
void saveKey(QWidget* window, QPushButton* save);

}  // namespace Controls
