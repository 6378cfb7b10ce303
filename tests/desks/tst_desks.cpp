#include <QtTest>
class DesksTest : public QObject {
  Q_OBJECT
};
QTEST_MAIN(DesksTest)
#include "tst_desks.moc"
