#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class PersonPanel;

// Issuing a favour certificate: the clerk looks a person up by identity-document number
// (Enter in the yellow box), picks a type and saves.
class FrmManage : public QWidget {
  Q_OBJECT

 public:
  explicit FrmManage(QWidget* parent = nullptr);

 public Q_SLOTS:
  // Runs for every key pressed in the ID box; looks up only on Enter in a non-empty box.
  void txtBookIDReturn_KeyPress(int key);
  void cmdReturn_Click();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Form_Load();
  void txtBookIDReturn_Change();

  QLabel* Label27 = nullptr;
  QLineEdit* txtBookIDReturn = nullptr;
  QLabel* Label30 = nullptr;
  QLabel* Label14 = nullptr;
  QComboBox* Combo2 = nullptr;
  QPushButton* cmdReturn = nullptr;
  PersonPanel* Frame1 = nullptr;

  // The person on screen and the number they were found by; 保存 issues to them only while
  // the ID box still holds that number.
  std::optional<qint64> shownPerson_;
  QString shownNumber_;   // as typed
  QString storedNumber_;  // as the person's row holds it, which the issue is recorded under
};
