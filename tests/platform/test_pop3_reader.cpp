// The parts of the POP3 client that need no socket: reading responses from bytes, server
// names, header fields and the APOP digest.

#include "platform/linux/pop3/MessageHeaders.h"
#include "platform/linux/pop3/Pop3Client.h"
#include "platform/linux/pop3/Pop3ResponseReader.h"
#include "platform/linux/pop3/ServerAddress.h"

#include <QTest>

using namespace pelloway::pop3;

using Kind = Pop3ResponseReader::Kind;
using State = Pop3ResponseReader::State;

class TestPop3Reader : public QObject
{
    Q_OBJECT

private slots:
    void readsResponses_data()
    {
        QTest::addColumn<bool>("multi");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<int>("used");

        const auto done = int(State::Done);
        QTest::newRow("single +OK") << false << 0 << QByteArray("+OK 3 300\r\n") << done << true
                                    << QByteArray("+OK 3 300") << QByteArray() << qint64(0) << 11;
        QTest::newRow("single -ERR") << false << 0 << QByteArray("-ERR [AUTH] Authentication failed.\r\n")
                                     << done << false << QByteArray("-ERR [AUTH] Authentication failed.")
                                     << QByteArray() << qint64(0) << 36;
        QTest::newRow("only the first of two")
            << false << 0 << QByteArray("+OK a\r\n+OK b\r\n") << done << true << QByteArray("+OK a")
            << QByteArray() << qint64(0) << 7;
        QTest::newRow("not a status word") << false << 0 << QByteArray("+OKAY\r\n") << int(State::Failed)
                                           << false << QByteArray("+OKAY") << QByteArray() << qint64(0) << 7;
        QTest::newRow("line not ended yet")
            << false << 0 << QByteArray("+OK wait") << int(State::NeedMore) << false << QByteArray("+OK wait")
            << QByteArray() << qint64(0) << 8;
        QTest::newRow("multi with stuffed dots")
            << true << 100 << QByteArray("+OK\r\nSubject: x\r\n\r\n..line\r\n...\r\n.\r\n") << done << true
            << QByteArray("+OK") << QByteArray("Subject: x\r\n\r\n.line\r\n..\r\n") << qint64(25) << 35;
        QTest::newRow("multi -ERR ends at its status")
            << true << 100 << QByteArray("-ERR no such message\r\n+OK\r\n") << done << false
            << QByteArray("-ERR no such message") << QByteArray() << qint64(0) << 22;
        QTest::newRow("multi with bare LF")
            << true << 100 << QByteArray("+OK\nA: b\n\nbody\n.\n") << done << true << QByteArray("+OK")
            << QByteArray("A: b\n\nbody\n") << qint64(11) << 17;
        QTest::newRow("multi cut at the limit")
            << true << 4 << QByteArray("+OK\r\n123456789\r\n.\r\n") << done << true << QByteArray("+OK")
            << QByteArray("1234") << qint64(11) << 19;
        QTest::newRow("multi without terminator")
            << true << 100 << QByteArray("+OK\r\nline\r\n") << int(State::NeedMore) << true
            << QByteArray("+OK") << QByteArray("line\r\n") << qint64(6) << 11;
        QTest::newRow("dot then lone CR") << true << 100 << QByteArray("+OK\r\n.\rx\r\n.\r\n") << done << true
                                          << QByteArray("+OK") << QByteArray("\rx\r\n") << qint64(4) << 13;
        QTest::newRow("NUL bytes kept")
            << true << 100 << QByteArray("+OK\r\na\0b\r\n.\r\n", 13) << done << true << QByteArray("+OK")
            << QByteArray("a\0b\r\n", 5) << qint64(5) << 13;
        const QByteArray longLine = "+OK " + QByteArray(Pop3ResponseReader::MaxStatusLine, 'x');
        QTest::newRow("status line too long")
            << false << 0 << longLine << int(State::Failed) << false
            << longLine.first(Pop3ResponseReader::MaxStatusLine) << QByteArray() << qint64(0) << -1;
    }
    void readsResponses()
    {
        QFETCH(bool, multi);
        QFETCH(int, limit);
        QFETCH(QByteArray, stream);
        QFETCH(int, state);
        QFETCH(bool, ok);
        QFETCH(QByteArray, status);
        QFETCH(QByteArray, content);
        QFETCH(qint64, total);
        QFETCH(int, used);

        // The same response read in one piece and one byte at a time.
        for (const qsizetype piece : {stream.size(), qsizetype(1)}) {
            Pop3ResponseReader reader;
            reader.expect(multi ? Kind::MultiLine : Kind::SingleLine, limit);
            qsizetype consumed = 0;
            while (consumed < stream.size() && reader.state() == State::NeedMore)
                consumed += reader.feed(
                    QByteArrayView(stream).sliced(consumed, std::min(piece, stream.size() - consumed)));
            QCOMPARE(int(reader.state()), state);
            if (used >= 0)
                QCOMPARE(consumed, qsizetype(used));
            // What is kept of the status line is the same however the bytes came in pieces.
            QCOMPARE(reader.statusLine(), status);
            if (state == int(State::Failed)) {
                QVERIFY(!reader.error().isEmpty());
                continue;
            }
            QCOMPARE(reader.ok(), ok);
            QCOMPARE(reader.content(), content);
            QCOMPARE(reader.contentTotal(), total);
        }
    }
    void parsesServerNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<bool>("tls");

        QTest::newRow("host") << "mail.example.jp" << true << "mail.example.jp" << 110 << false;
        QTest::newRow("host and port")
            << "mail.example.jp:1110" << true << "mail.example.jp" << 1110 << false;
        QTest::newRow("port 995 is TLS") << "mail.example.jp:995" << true << "mail.example.jp" << 995 << true;
        QTest::newRow("pop3s") << "pop3s://mail.example.jp" << true << "mail.example.jp" << 995 << true;
        QTest::newRow("pop3s with port")
            << "POP3S://mail.example.jp:2995/" << true << "mail.example.jp" << 2995 << true;
        QTest::newRow("pop3 scheme") << "pop3://127.0.0.1:2110" << true << "127.0.0.1" << 2110 << false;
        QTest::newRow("blanks around") << "  mail.example.jp \t" << true << "mail.example.jp" << 110 << false;
        QTest::newRow("v6 in brackets") << "[::1]:2110" << true << "::1" << 2110 << false;
        QTest::newRow("v6 bare") << "::1" << true << "::1" << 110 << false;
        QTest::newRow("empty") << "" << false << "" << 0 << false;
        QTest::newRow("port zero") << "host:0" << false << "" << 0 << false;
        QTest::newRow("port too big") << "host:65536" << false << "" << 0 << false;
        QTest::newRow("port not a number") << "host:pop" << false << "" << 0 << false;
        QTest::newRow("signed port") << "host:+110" << false << "" << 0 << false;
        QTest::newRow("unclosed bracket") << "[::1:110" << false << "" << 0 << false;
        QTest::newRow("v4 in brackets") << "[127.0.0.1]:110" << false << "" << 0 << false;
        QTest::newRow("blank inside") << "mail example" << false << "" << 0 << false;
        QTest::newRow("user part") << "user@mail.example.jp" << false << "" << 0 << false;
    }
    void parsesServerNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        const ServerAddress address = ServerAddress::Parse(name);
        QCOMPARE(address.valid, valid);
        if (!valid)
            return;
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(bool, tls);
        QCOMPARE(address.host, host);
        QCOMPARE(int(address.port), port);
        QCOMPARE(address.implicitTls, tls);
    }
    // "plain://" is the only form that allows a login without TLS; the key a trusted certificate
    // is stored under; the user part of a name never shows.
    void plainFormKeyAndRedaction_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("redacted");
        QTest::newRow("host") << "Mail.Example.jp" << false << "mail.example.jp:110" << false
                              << "Mail.Example.jp";
        QTest::newRow("PLAIN with port")
            << "PLAIN://127.0.0.1:2110" << true << "127.0.0.1:2110" << false << "PLAIN://127.0.0.1:2110";
        QTest::newRow("plain on 995 stays plain")
            << "plain://h:995" << true << "h:995" << false << "plain://h:995";
        QTest::newRow("pop3s v6") << "pop3s://[::1]" << false << "[::1]:995" << true << "pop3s://[::1]";
        QTest::newRow("user part") << "pop3://alice:hunter2@mail.example.jp" << false << "" << false
                                   << "pop3://***@mail.example.jp";
        QTest::newRow("user part, no scheme") << "alice:p@ss@h:110" << false << "" << false << "***@h:110";
    }
    void plainFormKeyAndRedaction()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QFETCH(bool, tls);
        QFETCH(QString, key);
        QFETCH(QString, redacted);
        const ServerAddress address = ServerAddress::Parse(name);
        QCOMPARE(address.valid, !key.isEmpty());
        QCOMPARE(ServerAddress::Redacted(name), redacted);
        if (!address.valid)
            return;
        QCOMPARE(address.plainAllowed, plain);
        QCOMPARE(address.implicitTls, tls);
        QCOMPARE(address.Key(), key);
    }
    void decodesHeaderFields_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("field");
        QTest::addColumn<QString>("value");

        QTest::newRow("name in any case")
            << QByteArray("SUBJECT:  Hello  \r\n\r\n") << QByteArray("Subject") << "Hello";
        QTest::newRow("iso-2022-jp B") << QByteArray("Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=\r\n\r\n")
                                       << QByteArray("Subject") << QStringLiteral("テスト");
        QTest::newRow("utf-8 Q with underscore")
            << QByteArray("From: =?utf-8?q?=E5=A4=AA=E9=83=8E_x?= <taro@example.jp>\r\n\r\n")
            << QByteArray("From") << QStringLiteral("太郎 x <taro@example.jp>");
        QTest::newRow("blank between encoded words dropped")
            << QByteArray("Subject: =?UTF-8?B?44OG?= =?UTF-8?B?44K5?=\r\n\r\n") << QByteArray("Subject")
            << QStringLiteral("テス");
        QTest::newRow("folded across lines")
            << QByteArray("Subject: =?UTF-8?B?44OG?=\r\n =?UTF-8?B?44K5?= end\r\n\r\n")
            << QByteArray("Subject") << QStringLiteral("テス end");
        QTest::newRow("folded plain keeps the blank")
            << QByteArray("Subject: one\r\n\ttwo\r\n\r\n") << QByteArray("Subject") << "one\ttwo";
        QTest::newRow("unknown charset stays") << QByteArray("Subject: =?x-none?B?QQ==?=\r\n\r\n")
                                               << QByteArray("Subject") << "=?x-none?B?QQ==?=";
        QTest::newRow("broken base64 stays")
            << QByteArray("Subject: =?UTF-8?B?***?=\r\n\r\n") << QByteArray("Subject") << "=?UTF-8?B?***?=";
        QTest::newRow("raw utf-8") << QByteArray("Subject: \xe6\x97\xa5\xe6\x9c\xac\r\n\r\n")
                                   << QByteArray("Subject") << QStringLiteral("日本");
        QTest::newRow("raw cp932") << QByteArray("Subject: \x93\xfa\x96\x7b\r\n\r\n") << QByteArray("Subject")
                                   << QStringLiteral("日本");
        QTest::newRow("bare LF message")
            << QByteArray("To: a\nDate: Mon, 7 Dec 2026\n\n") << QByteArray("Date") << "Mon, 7 Dec 2026";
        QTest::newRow("not in the body")
            << QByteArray("To: a\r\n\r\nSubject: no\r\n") << QByteArray("Subject") << "";
        QTest::newRow("prefix of another name")
            << QByteArray("Subject-X: no\r\n\r\n") << QByteArray("Subject") << "";
        QTest::newRow("first of two") << QByteArray("Message-ID: <1@a>\r\nMessage-ID: <2@a>\r\n\r\n")
                                      << QByteArray("Message-ID") << "<1@a>";
        // RFC 2047 bounds an encoded word at 75 characters; a longer one stays as it is.
        const QByteArray word75 = "=?UTF-8?Q?" + QByteArray(63, 'a') + "?=";
        QTest::newRow("encoded word of 75") << "Subject: " + word75 + "\r\n\r\n"
                                            << QByteArray("Subject") << QString(63, u'a');
        const QByteArray word76 = "=?UTF-8?Q?" + QByteArray(64, 'a') + "?=";
        QTest::newRow("encoded word of 76 stays") << "Subject: " + word76 + "\r\n\r\n"
                                                  << QByteArray("Subject") << QString::fromLatin1(word76);
        // Texts that made the decoder go back over what it had read; they take a moment now.
        const QByteArray opens = QByteArray("=?a").repeated(100000);
        QTest::newRow("300 KB of =?a") << "Subject: " + opens + "\r\n\r\n"
                                       << QByteArray("Subject") << QString::fromLatin1(opens);
        const QByteArray unclosed = QByteArray("=?a?b?" + QByteArray(60, 'x')).repeated(15000);
        QTest::newRow("1 MB of unclosed words") << "Subject: " + unclosed + "\r\n\r\n"
                                                << QByteArray("Subject") << QString::fromLatin1(unclosed);
        QTest::newRow("1 MB of encoded words")
            << "Subject: " + QByteArray("=?UTF-8?B?44GC?= ").repeated(60000) + "\r\n\r\n"
            << QByteArray("Subject") << QString(60000, QChar(0x3042));
    }
    void decodesHeaderFields()
    {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, field);
        QFETCH(QString, value);
        QCOMPARE(HeaderField(message, field), value);
    }
    void apopDigest()
    {
        // The example exchange of RFC 1939.
        QCOMPARE(Pop3Client::ApopDigest("<1896.697170952@dbc.mtview.ca.us>", "tanstaaf"),
                 QByteArray("c4c9334bac560ecc979e58001b3e22fb"));
    }
    void greetingTimestamp_data()
    {
        QTest::addColumn<QByteArray>("greeting");
        QTest::addColumn<QByteArray>("stamp");
        QTest::newRow("dovecot") << QByteArray("+OK Dovecot ready. <1a2.3b.4c@host>")
                                 << QByteArray("<1a2.3b.4c@host>");
        QTest::newRow("none") << QByteArray("+OK ready") << QByteArray();
        QTest::newRow("empty brackets") << QByteArray("+OK <>") << QByteArray();
        QTest::newRow("blank inside") << QByteArray("+OK <a b@host>") << QByteArray();
    }
    void greetingTimestamp()
    {
        QFETCH(QByteArray, greeting);
        QFETCH(QByteArray, stamp);
        QCOMPARE(Pop3Client::GreetingTimestamp(greeting), stamp);
    }
};

QTEST_GUILESS_MAIN(TestPop3Reader)
#include "test_pop3_reader.moc"
