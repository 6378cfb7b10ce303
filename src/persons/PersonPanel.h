#pragma once

#include <QGroupBox>

#include "persons/IdentityAutoFill.h"
#include "persons/PersonRecord.h"

class QComboBox;
class QLabel;
class QLineEdit;
class OptionalDateEdit;
class QPlainTextEdit;

// The frame "人员信息" with the person's eighteen labelled fields, two pairs to a row. The
// entry and edit windows use it whole; the issuing window shows it without the remarks row
// and with empty lists.
class PersonPanel : public QGroupBox {
  Q_OBJECT

 public:
  enum class Variant { Entry, Display };

  explicit PersonPanel(Variant variant = Variant::Entry, QWidget* parent = nullptr);

  // The design state: empty texts, 登记日期 today, the other two dates empty.
  void reset();
  void setTitles(const QStringList& titles);
  // Shows a person; a date with no value shows as an empty picker.
  void showPerson(const PersonRecord& person);
  // The person as the fields now show it (编号 0, 是否办理 false); an empty picker gives an
  // invalid date, which is stored as no value.
  PersonRecord person() const;

  QLineEdit* txtName = nullptr;
  OptionalDateEdit* txtBirthday = nullptr;
  QComboBox* txtSex = nullptr;
  QLineEdit* txtAge = nullptr;
  QComboBox* txtIdtype = nullptr;
  QLineEdit* txtId = nullptr;
  QLineEdit* txtWork = nullptr;
  QComboBox* txtZc = nullptr;
  OptionalDateEdit* dtpRigDate = nullptr;
  OptionalDateEdit* txtXgtime = nullptr;
  QLineEdit* txtReason = nullptr;
  QLineEdit* txtCity = nullptr;
  QLineEdit* txtZoon = nullptr;
  QLineEdit* txtPostcode = nullptr;
  QLineEdit* txtAddress = nullptr;
  QLineEdit* txtMobil = nullptr;
  QLineEdit* txtTelphone = nullptr;
  QPlainTextEdit* content = nullptr;  // only in the entry variant
  // Red words beside 证件号码 saying why a 身份证 number fails (entry variant only).
  QLabel* lblIdCheck = nullptr;

 private:
  void showIdCheck();
  void fillFromIdNumber();

  Variant variant_;
  IdentityAutoFill autoFill_;
};
