/*
 * Builds the certificate-issuing window and runs it. Enter in the ID box looks the person up
 * through CertificateIssuer, shows them in the display panel and remembers who was found and by
 * which number. 保存 then issues the chosen type to that person. The remembered person, the number
 * as typed and the number as stored are the state shared by the look-up, the text-change handler
 * and the save handler. Together they keep 保存 from issuing to anyone the box no longer shows. Each
 * handler runs its work inside runGuarded.
 */
#include "issuing/FrmManage.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "data/Database.h"
#include "data/LookupLists.h"
#include "issuing/CertificateIssuer.h"
#include "persons/PersonPanel.h"
#include "shell/Centring.h"
#include "shell/EscapeKey.h"
#include "shell/HandlerGuard.h"
#include "shell/Messages.h"
#include "shell/Pictures.h"

namespace {

// A sunken horizontal line that separates the window's rows, carrying the given object name.
QFrame* rule(QWidget* parent, const char* name) {
  auto* frame = new QFrame(parent);
  frame->setObjectName(QLatin1String(name));
  frame->setFrameShape(QFrame::HLine);
  frame->setFrameShadow(QFrame::Sunken);
  return frame;
}

// All of this window's messages go through here, so they share one caption.
void notice(const QString& text) {
  Messages::show(text, QStringLiteral("提示"));
}

}  // namespace

FrmManage::FrmManage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FrmManage"));
  setWindowTitle(QStringLiteral("优惠证领取管理"));
  setWindowIcon(Pictures::appIcon());

  Label27 = new QLabel(QStringLiteral("身份证:"), this);
  Label27->setObjectName(QStringLiteral("Label27"));
  txtBookIDReturn = new QLineEdit(this);
  txtBookIDReturn->setObjectName(QStringLiteral("txtBookIDReturn"));
  // A pale yellow background marks the box in which Enter starts a look-up.
  QPalette yellow = txtBookIDReturn->palette();
  yellow.setColor(QPalette::Base, QColor(255, 255, 192));
  txtBookIDReturn->setPalette(yellow);
  Label27->setBuddy(txtBookIDReturn);
  Label30 = new QLabel(QStringLiteral("<输入下岗人员身份证按回车>"), this);
  Label30->setObjectName(QStringLiteral("Label30"));
  Label30->setTextFormat(Qt::PlainText);
  QPalette orange = Label30->palette();
  orange.setColor(QPalette::WindowText, QColor(255, 128, 0));
  Label30->setPalette(orange);

  Label14 = new QLabel(QStringLiteral("类型:"), this);
  Label14->setObjectName(QStringLiteral("Label14"));
  Combo2 = new QComboBox(this);
  Combo2->setObjectName(QStringLiteral("Combo2"));
  // The box is editable, so a type can be typed as well as picked. NoInsert keeps typed text out
  // of the list, and whatever text stands in the box is the name issue looks for in t_type.
  Combo2->setEditable(true);
  Combo2->setInsertPolicy(QComboBox::NoInsert);
  Label14->setBuddy(Combo2);
  cmdReturn = new QPushButton(QStringLiteral("保存"), this);
  cmdReturn->setObjectName(QStringLiteral("cmdReturn"));
  QFont bold = cmdReturn->font();
  bold.setBold(true);
  bold.setPointSize(12);
  cmdReturn->setFont(bold);
  // Disabled until a look-up finds someone; txtBookIDReturn_Change and the UnknownPerson case keep
  // it in step afterwards.
  cmdReturn->setEnabled(false);

  Frame1 = new PersonPanel(PersonPanel::Variant::Display, this);

  auto* idRow = new QHBoxLayout;
  idRow->addWidget(Label27);
  idRow->addWidget(txtBookIDReturn, 1);
  idRow->addWidget(Label30);
  auto* typeRow = new QHBoxLayout;
  typeRow->addWidget(Label14);
  typeRow->addWidget(Combo2, 1);
  typeRow->addSpacing(24);
  typeRow->addWidget(cmdReturn);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(idRow);
  layout->addWidget(rule(this, "Frame5"));
  layout->addLayout(typeRow);
  layout->addWidget(rule(this, "Frame2"));
  layout->addWidget(Frame1);
  resize(620, 480);

  // Key presses reach txtBookIDReturn_KeyPress through eventFilter, which sees each one before the
  // line edit handles it.
  txtBookIDReturn->installEventFilter(this);
  connect(txtBookIDReturn, &QLineEdit::textChanged, this, &FrmManage::txtBookIDReturn_Change);
  connect(cmdReturn, &QPushButton::clicked, this, &FrmManage::cmdReturn_Click);
  EscapeKey::closes(this);
  // Form_Load runs only here, so the type list is what the database held when the window was
  // built.
  Form_Load();
}

void FrmManage::Form_Load() {
  runGuarded([&] {
    Centring::centre(this);
    Combo2->clear();
    Combo2->addItems(LookupLists::typeNames(MainDatabase()));
    // No item is chosen and the edit text is cleared, so the box starts empty and a save without a
    // choice comes back as UnknownType.
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QString());
  });
}

bool FrmManage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtBookIDReturn && event->type() == QEvent::KeyPress)
    txtBookIDReturn_KeyPress(static_cast<QKeyEvent*>(event)->key());
  // The filter only watches: the base class's answer is returned, so the key still reaches the
  // box.
  return QWidget::eventFilter(watched, event);
}

void FrmManage::txtBookIDReturn_KeyPress(int key) {
  runGuarded([&] {
    if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
    const QString number = txtBookIDReturn->text();
    if (number.isEmpty()) return;
    // The number goes in as typed; lookUp trims it and also tries its other form.
    const std::optional<PersonRecord> person = CertificateIssuer(MainDatabase()).lookUp(number);
    if (!person) {
      notice(QStringLiteral("没有该条记录"));
      return;
    }
    // A 15-character number that finds an 18-character record leaves the 15 in shownNumber_ and
    // the 18 in storedNumber_. The issue is recorded under the 18.
    shownPerson_ = person->id;
    shownNumber_ = number;
    storedNumber_ = person->idNumber;
    cmdReturn->setEnabled(true);
    Frame1->showPerson(*person);
  });
}

void FrmManage::txtBookIDReturn_Change() {
  // A number typed after the look-up belongs to nobody on screen until Enter finds it.
  cmdReturn->setEnabled(shownPerson_ && txtBookIDReturn->text() == shownNumber_);
}

void FrmManage::cmdReturn_Click() {
  runGuarded([&] {
    // Repeats the button's enabling test, because the slot is public and can run while the button
    // is disabled.
    if (!shownPerson_ || txtBookIDReturn->text() != shownNumber_) return;
    using Outcome = CertificateIssuer::Outcome;
    switch (CertificateIssuer(MainDatabase())
                .issue(*shownPerson_, storedNumber_, Combo2->currentText())) {
      case Outcome::Issued:
        notice(QStringLiteral("操作成功!"));
        break;
      case Outcome::AlreadyIssued:
        notice(QStringLiteral("该数据已经成为操作了!"));
        break;
      case Outcome::UnknownType:
        notice(QStringLiteral("请选择优惠证类型"));
        break;
      case Outcome::UnknownPerson:
        // The person was deleted or renumbered since the look-up. Forgetting them keeps 保存
        // disabled until a new look-up.
        shownPerson_.reset();
        cmdReturn->setEnabled(false);
        notice(QStringLiteral("没有该条记录"));
        break;
    }
  });
}
