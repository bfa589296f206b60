// The running program's check against a private Dovecot without TLS: settings files as the
// user leaves them, the real main window, library, wait and error box; the tune, dial-up and
// character window recorded. New mail told through python3-dbusmock's notification daemon on
// a private bus.

#include "app/MainForm.h"
#include "mail/CheckCycle.h"
#include "mail/NMailLibrary.h"
#include "mail/Wait.h"
#include "platform/linux/notify/DesktopNotifications.h"
#include "settings/IdPassForm.h"
#include "settings/SetForm.h"
#include "settings/SettingsFiles.h"
#include "support/BoxAnswerer.h"
#include "support/DBusMock.h"
#include "support/Dovecot.h"
#include "support/RecordingServices.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <memory>

using namespace pelloway;
using namespace pelloway::test;

namespace {

struct Program
{
    explicit Program(const Dovecot& server)
    {
        test::WriteBytes(files.serverFilePath(),
                         "SMTP=\r\nPOP3=" + server.plainServer().toLatin1() + "\r\nMAIL=\r\nAPOP=0\r\n");
        files.StoreAccount(QString::fromLatin1(server.user()), QString::fromLatin1(server.password()), true);
        form = std::make_unique<MainForm>(
            files, MainFormServices{library, services.mci, services.ras, services.character});
        form->endProgramHook = [] {};
        // The real wait, with a look at the message window as it begins.
        form->checkCycle().wait = [this](int ms) {
            const MsgForm* msg = form->checkCycle().msgForm().loadedForm();
            reports.append(QStringLiteral("%1 %2|%3")
                               .arg(msg->isVisible() && msg->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
                                        ? QStringLiteral("shown")
                                        : QStringLiteral("hidden"),
                                    msg->Text1->text(), msg->Text2->text()));
            WaitMilliseconds(ms);
        };
        form->Form_Load();
        services.log.take();
    }

    AppFolder app;
    SettingsFiles files{app.path(), app.file(QStringLiteral("vbmail.ini"))};
    NMailLibrary library;
    RecordingServices services;
    std::unique_ptr<MainForm> form;
    QStringList reports;
};

QByteArray Message(const QByteArray& from, const QByteArray& subject)
{
    return "From: " + from + "\r\nTo: pelloway@localhost\r\nSubject: " + subject +
           "\r\nDate: Mon, 7 Dec 2026 01:00:00 +0900\r\nMIME-Version: 1.0\r\n\r\nbody\r\n";
}

// "会議の資料について" in ISO-2022-JP, from "山田太郎" in UTF-8.
const QByteArray Yamada = Message("=?UTF-8?B?5bGx55Sw5aSq6YOO?= <taro@example.jp>",
                                  "=?ISO-2022-JP?B?GyRCMnE1RCROO3FOQSRLJEQkJCRGGyhC?=");
// "ご注文 <確認> & 発送": characters a markup-reading service must not take as markup.
const QByteArray Shop =
    Message("\"Shop\" <shop@example.com>", "=?UTF-8?Q?=E3=81=94=E6=B3=A8=E6=96=87=20=3C?= "
                                           "=?UTF-8?Q?=E7=A2=BA=E8=AA=8D=3E=20=26=20=E7=99=BA=E9=80=81?=");

} // namespace

class TestCheckProgram : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_server = std::make_unique<Dovecot>(Dovecot::Tls::Off);
        QVERIFY2(m_server->isRunning(), qPrintable(m_server->error()));
        m_bus = std::make_unique<DBusMock>();
        QVERIFY2(m_bus->startBus(), qPrintable(m_bus->error()));
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications-test"));
        m_bus.reset();
        m_server.reset();
    }
    void init() { m_server->clearMailbox(); }

    void newMail()
    {
        m_server->addMessages(3, 3000);
        Program p(*m_server);
        QCOMPARE(p.form->shownPicture(), QStringLiteral("infant.gif"));

        p.form->Picture7_Click();

        QCOMPARE(p.reports, QStringList({"shown 新着メールが有ります|3"}));
        QVERIFY(!p.form->checkCycle().msgForm().isLoaded());
        QCOMPARE(p.form->shownPicture(), QStringLiteral("wife.gif"));
        QVERIFY(p.services.character.shown);
        QCOMPARE(m_server->messageFiles(), 3);
    }

    void emptyMailboxHangsUpWhenChosen()
    {
        Program p(*m_server);
        p.form->setForm()->SetHangUpChoice(1);
        p.form->Picture7_Click();
        QCOMPARE(p.reports, QStringList({"shown 新着メールはありませんでした。|0"}));
        QCOMPARE(p.form->shownPicture(), QStringLiteral("infant.gif"));
        QVERIFY(!p.services.character.shown);
        QCOMPARE(p.services.log.with(QStringLiteral("ras:enum")).size(), 1);
    }

    void wrongPassword()
    {
        m_server->addMessages(2, 1000);
        Program p(*m_server);
        p.files.StoreAccount(QStringLiteral("pelloway"), QStringLiteral("not it"), true);
        BoxAnswerer answerer(QMessageBox::Ok);
        p.form->Picture7_Click();
        QCOMPARE(answerer.seen.size(), 1);
        QVERIFY2(answerer.seen[0].startsWith(QStringLiteral("エラー|")) &&
                     answerer.seen[0].contains(QStringLiteral("Authentication failed")),
                 qPrintable(answerer.seen[0]));
        QCOMPARE(p.reports, QStringList({"shown 新着メールはありませんでした。|-1"}));
        QCOMPARE(m_server->messageFiles(), 2);
    }

    // A server name with a user part: no password, ID or user part reaches standard error,
    // a box or a window title, whatever the check makes of it.
    void userPartStaysSecret_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("plain://user:pass@") << "plain://pelloway:Secret-123@127.0.0.1:%1";
        QTest::newRow("pop3s://user@") << "pop3s://pelloway@127.0.0.1:%1";
    }
    void userPartStaysSecret()
    {
        QFETCH(QString, form);
        Program p(*m_server);
        p.form->values().PopServer = form.arg(m_server->plainPort());
        p.files.StoreAccount(QStringLiteral("pelloway"), QStringLiteral("Secret-123"), true);
        BoxAnswerer answerer(QMessageBox::Ok);
        test::StderrCapture capture;
        p.form->Picture7_Click();
        const QByteArray said = capture.take();
        QVERIFY2(said.contains("pelloway: mail check: "), said.constData());
        QStringList shown = answerer.seen;
        for (QWidget* widget : QApplication::topLevelWidgets())
            shown.append(widget->windowTitle());
        for (const QString& text : QStringList{QString::fromUtf8(said)} + shown) {
            QVERIFY2(!text.contains(QStringLiteral("Secret-123")), qPrintable(text));
            QVERIFY2(!text.contains(QStringLiteral("pelloway@")) &&
                         !text.contains(QStringLiteral("pelloway:S")),
                     qPrintable(text));
        }
    }

    // With the new-only choice: summary and body for exactly the new messages, newest first,
    // decoded; escaped only for a service that reads markup.
    void notifiesWhoWrote_data()
    {
        QTest::addColumn<QString>("capabilities"); // empty: the template's, with body-markup
        QTest::addColumn<QString>("shopLine");
        QTest::newRow("markup") << QString() << QStringLiteral("Shop：ご注文 &lt;確認&gt; &amp; 発送");
        QTest::newRow("plain text") << QStringLiteral("body") << QStringLiteral("Shop：ご注文 <確認> & 発送");
    }
    void notifiesWhoWrote()
    {
        QFETCH(QString, capabilities);
        QFETCH(QString, shopLine);
        QVERIFY2(m_bus->startNotificationDaemon(capabilities), qPrintable(m_bus->error()));
        m_server->addMessage(Yamada);
        m_server->addMessage(Shop);
        Program p(*m_server);
        DesktopNotifications notifications(bus());
        p.form->checkCycle().notifications = &notifications;
        p.form->setForm()->SetNewMailOnlyChoice(1);

        p.form->Picture7_Click();
        QTRY_COMPARE(m_bus->notifications().size(), 1);
        QVariantList call = m_bus->notifications().last();
        QCOMPARE(call.value(0).toString(), QStringLiteral("Pelloway"));
        QCOMPARE(call.value(3).toString(), QStringLiteral("新着メール 2 通"));
        QCOMPARE(call.value(4).toString(), shopLine + QStringLiteral("\n山田太郎：会議の資料について"));

        // One more: only that one, replacing the notification before.
        m_server->addMessage(Message("ann@example.org", "Lunch on Friday"));
        p.form->Picture7_Click();
        QTRY_COMPARE(m_bus->notifications().size(), 2);
        call = m_bus->notifications().last();
        QCOMPARE(call.value(3).toString(), QStringLiteral("新着メール 1 通"));
        QCOMPARE(call.value(4).toString(), QStringLiteral("ann@example.org：Lunch on Friday"));
        QCOMPARE(call.value(1).toUInt(), m_bus->notifications().first().value(1).toUInt() + 1);
        QCOMPARE(p.reports, QStringList({"shown 新着メールが有ります|2", "shown 新着メールが有ります|1"}));
        m_bus->stopNotificationDaemon();
    }

    // Without a notification service the check reports as always and nothing else happens.
    void noNotificationService()
    {
        m_bus->stopNotificationDaemon();
        m_server->addMessage(Yamada);
        Program p(*m_server);
        DesktopNotifications notifications(bus());
        p.form->checkCycle().notifications = &notifications;
        p.form->setForm()->SetNewMailOnlyChoice(1);
        test::StderrCapture capture;
        p.form->Picture7_Click();
        p.form->Picture7_Click();
        QCOMPARE(p.reports,
                 QStringList({"shown 新着メールが有ります|1", "shown 新着メールはありませんでした。|0"}));
        const QByteArray said = capture.take();
        QVERIFY2(!said.contains("mail check"), said.constData());
    }

private:
    QDBusConnection bus() const
    {
        return QDBusConnection::connectToBus(m_bus->address(), QStringLiteral("notifications-test"));
    }

    std::unique_ptr<Dovecot> m_server;
    std::unique_ptr<DBusMock> m_bus;
};

QTEST_MAIN(TestCheckProgram)
#include "test_check_program.moc"
