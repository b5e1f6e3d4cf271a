#include "mainwindow.h"
#include "testdevice.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QtTest>

namespace {

const QString STATUS_URL = QStringLiteral("http://steckdose.test/cm?cmnd=Power");

bool isStatusQuery(const DeviceRequest &r) { return r.url == STATUS_URL; }

int statusQueries(const TestDevice &device)
{
    return int(std::count_if(device.requests.begin(), device.requests.end(), isStatusQuery));
}

QList<DeviceRequest> switchRequests(const TestDevice &device)
{
    QList<DeviceRequest> result;
    for (const DeviceRequest &r : device.requests)
        if (!isStatusQuery(r))
            result.append(r);
    return result;
}

DeviceAnswer power(const char *state, int delayMs = 0)
{
    DeviceAnswer a{200, "OK", QByteArray("{\"POWER\":\"") + state + "\"}"};
    a.delayMs = delayMs;
    return a;
}

} // namespace

class TestSwitching : public QObject
{
    Q_OBJECT

private slots:
    void methodAndHeaders_data();
    void methodAndHeaders();
    void urlUsedWhole();
    void failureTextHidesPassword();
    void refusalChangesNothingElse_data();
    void refusalChangesNothingElse();
    void replyOutcome_data();
    void replyOutcome();
    void slowStatusReplyAfterSwitch();
    void switchReplyAfterStatusQuery();
    void requestTimeLimit_data();
    void requestTimeLimit();

private:
    // A window whose first status query has been answered, polling armed.
    void startWindow(MainWindow &w, TestDevice &device);

    QLabel *label(MainWindow &w, const char *name) { return w.findChild<QLabel *>(name); }
};

void TestSwitching::startWindow(MainWindow &w, TestDevice &device)
{
    QTRY_COMPARE(statusQueries(device), 1);
    QTRY_VERIFY(w.findChild<QTimer *>("pollTimer")->isActive());
}

void TestSwitching::methodAndHeaders_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("sent");

    QTest::newRow("POST") << QByteArray("POST") << QByteArray("POST");
    QTest::newRow("post") << QByteArray("post") << QByteArray("POST");
    QTest::newRow("Post") << QByteArray("Post") << QByteArray("POST");
    QTest::newRow("missing key reads as POST") << QByteArray() << QByteArray("POST");
    QTest::newRow("GET") << QByteArray("Method=GET") << QByteArray("GET");
    QTest::newRow("get") << QByteArray("Method=get") << QByteArray("GET");
    QTest::newRow("empty") << QByteArray("Method=") << QByteArray("GET");
    QTest::newRow("space before POST") << QByteArray("Method=\" POST\"") << QByteArray("GET");
    QTest::newRow("PUT") << QByteArray("Method=PUT") << QByteArray("GET");
}

void TestSwitching::methodAndHeaders()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, sent);
    if (!method.isEmpty() && !method.startsWith("Method="))
        method = "Method=" + method;
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/ein\n"
                "[SenderAus]\nUrl=http://steckdose.test/aus\n" + method + "\n");
    TestDevice device;
    device.answerAlways(power("OFF"));
    MainWindow w;
    startWindow(w, device);

    buttonWithText(&w, "Aus")->click();
    QTRY_COMPARE(switchRequests(device).size(), 1);
    const DeviceRequest r = switchRequests(device).first();
    QCOMPARE(r.url, QStringLiteral("http://steckdose.test/aus"));
    QCOMPARE(r.method, sent);
    if (sent == "POST") {
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=utf-8"));
        QCOMPARE(r.header("Content-Length"), QByteArray("0"));
        QVERIFY(r.body.isEmpty());
    } else {
        QVERIFY(!r.hasHeader("Content-Type"));
        QVERIFY(!r.hasHeader("Content-Length"));
    }
}

void TestSwitching::urlUsedWhole()
{
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\n"
                "Url=\"  http://admin:geheim@steckdose.test:8080/cm?cmnd=Power%20On&x=1  \"\nMethod=GET\n");
    TestDevice device;
    device.answerBy([](const DeviceRequest &r) {
        if (r.url.contains(":8080") && !r.hasHeader("Authorization")) {
            DeviceAnswer challenge{401, "Unauthorized", QByteArray()};
            challenge.extraHeaders = "WWW-Authenticate: Basic realm=\"steckdose\"\r\n";
            return challenge;
        }
        return power("ON");
    });
    MainWindow w;
    startWindow(w, device);

    buttonWithText(&w, "Ein")->click();
    QTRY_COMPARE(label(w, "statusLabel")->text().left(21), QStringLiteral("Erfolgreich gesendet."));
    const DeviceRequest r = switchRequests(device).last();
    QCOMPARE(r.url, QStringLiteral("http://steckdose.test:8080/cm?cmnd=Power%20On&x=1"));
    QCOMPARE(r.header("Authorization"), "Basic " + QByteArray("admin:geheim").toBase64());
}

void TestSwitching::failureTextHidesPassword()
{
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/ein\n"
                "[SenderAus]\nUrl=http://admin:geheim@steckdose.test:8080/aus\nMethod=GET\n");
    TestDevice device;
    device.answerBy([](const DeviceRequest &r) {
        return isStatusQuery(r) ? power("ON") : DeviceAnswer(404, "Not Found");
    });
    MainWindow w;
    startWindow(w, device);

    buttonWithText(&w, "Aus")->click();
    QLabel *statusLabel = label(w, "statusLabel");
    QTRY_VERIFY(statusLabel->text().startsWith("Fehler beim Senden: "));
    QVERIFY2(statusLabel->text().contains("http://admin@steckdose.test:8080/aus"), qPrintable(statusLabel->text()));
    QVERIFY(!statusLabel->text().contains("geheim"));
}

void TestSwitching::refusalChangesNothingElse_data()
{
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("message");
    const QString none = QStringLiteral("Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen.");
    const QString bad = QStringLiteral("Fehler: Ungültige URL (Schema fehlt?).");
    QTest::newRow("missing") << QByteArray() << none;
    QTest::newRow("spaces only") << QByteArray("Url=\"   \"") << none;
    QTest::newRow("no scheme") << QByteArray("Url=192.0.2.5/relay/0?turn=on") << bad;
    QTest::newRow("not valid") << QByteArray("Url=http://[2001:db8::7/x") << bad;
}

void TestSwitching::refusalChangesNothingElse()
{
    QFETCH(QByteArray, url);
    QFETCH(QString, message);
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/ein\n[SenderAus]\n" + url + "\n");
    TestDevice device;
    device.answerAlways(power("ON"));
    MainWindow w;
    startWindow(w, device);
    auto *poll = w.findChild<QTimer *>("pollTimer");
    const int remaining = poll->remainingTime();

    buttonWithText(&w, "Aus")->click();
    QCOMPARE(label(w, "statusLabel")->text(), message);
    QVERIFY(buttonWithText(&w, "Ein")->isEnabled() && buttonWithText(&w, "Aus")->isEnabled());
    QVERIFY(poll->isActive());
    QVERIFY(poll->remainingTime() <= remaining); // still the same arming, not restarted
    QTest::qWait(100);
    QCOMPARE(device.requests.size(), 1);
}

void TestSwitching::replyOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QString>("statusLine");
    QTest::addColumn<bool>("success");

    QTest::newRow("200") << 200 << QByteArray("OK") << "Erfolgreich gesendet. HTTP-Status: 200" << true;
    QTest::newRow("301 not followed") << 301 << QByteArray("Moved Permanently") << "Erfolgreich gesendet. HTTP-Status: 301" << true;
    QTest::newRow("302 not followed") << 302 << QByteArray("Found") << "Erfolgreich gesendet. HTTP-Status: 302" << true;
    QTest::newRow("404") << 404 << QByteArray("Not Found") << "Fehler beim Senden: " << false;
    QTest::newRow("500 with markup") << 500 << QByteArray("<i>Kaputt</i>") << "Fehler beim Senden: " << false;
}

void TestSwitching::replyOutcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QString, statusLine);
    QFETCH(bool, success);
    writeConfig("[Allgemein]\nIntervall=2\n[SenderEin]\nUrl=http://steckdose.test/ein\nMethod=GET\n");
    TestDevice device;
    device.answerBy([=](const DeviceRequest &r) {
        if (isStatusQuery(r))
            return power("OFF");
        // The switch reply claims ON: the display must not take it from there.
        DeviceAnswer a{status, reason, R"({"POWER":"ON"})"};
        a.delayMs = 300;
        return a;
    });
    MainWindow w;
    startWindow(w, device);
    QTRY_COMPARE(label(w, "stateLabel")->text(), QStringLiteral("AUS"));
    auto *poll = w.findChild<QTimer *>("pollTimer");
    QLabel *statusLabel = label(w, "statusLabel");

    buttonWithText(&w, "Ein")->click();
    QCOMPARE(statusLabel->text(), QStringLiteral("Sende…"));
    QVERIFY(!buttonWithText(&w, "Ein")->isEnabled() && !buttonWithText(&w, "Aus")->isEnabled());
    QVERIFY(!poll->isActive());

    QTRY_VERIFY(statusLabel->text().startsWith(statusLine));
    QElapsedTimer handled;
    handled.start();
    QVERIFY(buttonWithText(&w, "Ein")->isEnabled() && buttonWithText(&w, "Aus")->isEnabled());
    QCOMPARE(label(w, "stateLabel")->text(), QStringLiteral("AUS"));
    if (success) {
        QVERIFY(!poll->isActive());
        QTRY_COMPARE(statusQueries(device), 2);
        QVERIFY2(handled.elapsed() >= 500 && handled.elapsed() < 1500, qPrintable(QString::number(handled.elapsed())));
        QTRY_COMPARE(statusLabel->text(), QStringLiteral("Bereit."));
        QVERIFY(poll->isActive());
    } else {
        QVERIFY(statusLabel->text().contains(reason));
        QCOMPARE(statusLabel->textFormat(), Qt::PlainText);
        QVERIFY(poll->isActive());
        QCOMPARE(poll->interval(), 2000);
        QTest::qWait(800); // the follow-up of a success would have come by now
        QCOMPARE(statusQueries(device), 1);
    }
}

// A status query still on its way when a switch request goes out is answered last; its reply
// is still a status reply.
void TestSwitching::slowStatusReplyAfterSwitch()
{
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/ein\nMethod=GET\n");
    TestDevice device;
    device.answerBy([&device](const DeviceRequest &r) {
        if (!isStatusQuery(r))
            return DeviceAnswer{200, "OK", QByteArray()};
        if (statusQueries(device) == 1)
            return power("ON", 1000);
        DeviceAnswer never;
        never.mode = DeviceAnswer::Hang; // only the slow first answer may set the state
        return never;
    });
    MainWindow w;
    QTRY_COMPARE(statusQueries(device), 1);
    buttonWithText(&w, "Ein")->click();
    QTRY_COMPARE(label(w, "statusLabel")->text(), QStringLiteral("Erfolgreich gesendet. HTTP-Status: 200"));
    QTRY_COMPARE(label(w, "stateLabel")->text(), QStringLiteral("EIN"));
    QCOMPARE(label(w, "stateIndicator")->styleSheet(), QStringLiteral("color: #2ecc40;"));
    QVERIFY(buttonWithText(&w, "Ein")->isEnabled());
    QVERIFY(w.findChild<QTimer *>("pollTimer")->isActive());
}

// A status query sent while a switch request is on its way: the switch reply, arriving last,
// still ends the switch and enables the buttons.
void TestSwitching::switchReplyAfterStatusQuery()
{
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/ein\nMethod=GET\n");
    TestDevice device;
    device.answerBy([](const DeviceRequest &r) {
        if (isStatusQuery(r))
            return power("ON");
        DeviceAnswer slow{200, "OK", QByteArray()};
        slow.delayMs = 1000;
        return slow;
    });
    MainWindow w;
    buttonWithText(&w, "Ein")->click(); // before the first status query, which is 200 ms away
    QTRY_COMPARE(switchRequests(device).size(), 1);
    QTRY_COMPARE(label(w, "stateLabel")->text(), QStringLiteral("EIN"));
    QVERIFY(!buttonWithText(&w, "Ein")->isEnabled() && !buttonWithText(&w, "Aus")->isEnabled());

    QTRY_COMPARE(label(w, "statusLabel")->text(), QStringLiteral("Erfolgreich gesendet. HTTP-Status: 200"));
    QVERIFY(buttonWithText(&w, "Ein")->isEnabled() && buttonWithText(&w, "Aus")->isEnabled());
    QTRY_COMPARE(statusQueries(device), 2);
    QTRY_COMPARE(label(w, "statusLabel")->text(), QStringLiteral("Bereit."));
    QVERIFY(w.findChild<QTimer *>("pollTimer")->isActive());
}

void TestSwitching::requestTimeLimit_data()
{
    QTest::addColumn<bool>("switching");
    QTest::addColumn<int>("mode");
    QTest::newRow("status query, device hangs") << false << int(DeviceAnswer::Hang);
    QTest::newRow("status query, device trickles") << false << int(DeviceAnswer::Trickle);
    QTest::newRow("switch request, device hangs") << true << int(DeviceAnswer::Hang);
    QTest::newRow("switch request, device trickles") << true << int(DeviceAnswer::Trickle);
}

void TestSwitching::requestTimeLimit()
{
    QFETCH(bool, switching);
    QFETCH(int, mode);
    writeConfig("[Allgemein]\nIntervall=2\n[SenderEin]\nUrl=http://steckdose.test/ein\nMethod=GET\n");
    TestDevice device;
    device.answerBy([&device, switching, mode](const DeviceRequest &r) {
        if (statusQueries(device) == 1 && isStatusQuery(r))
            return power("ON");
        if (isStatusQuery(r) == switching)
            return power("ON");
        DeviceAnswer stuck;
        stuck.mode = DeviceAnswer::Mode(mode);
        return stuck;
    });
    MainWindow w;
    w.findChild<QNetworkAccessManager *>()->setTransferTimeout(400);
    startWindow(w, device);
    QCOMPARE(label(w, "stateLabel")->text(), QStringLiteral("EIN"));
    auto *poll = w.findChild<QTimer *>("pollTimer");

    QElapsedTimer sent;
    if (switching) {
        buttonWithText(&w, "Ein")->click();
        sent.start();
        QTRY_VERIFY(label(w, "statusLabel")->text().startsWith("Fehler beim Senden: "));
        QVERIFY(buttonWithText(&w, "Ein")->isEnabled() && buttonWithText(&w, "Aus")->isEnabled());
        QCOMPARE(label(w, "stateLabel")->text(), QStringLiteral("EIN"));
    } else {
        QTRY_COMPARE(statusQueries(device), 2);
        sent.start();
        QTRY_VERIFY(label(w, "statusLabel")->text().startsWith("Status-Abfrage fehlgeschlagen: "));
        QCOMPARE(label(w, "stateLabel")->text(), QStringLiteral("Unbekannt"));
        QCOMPARE(label(w, "stateIndicator")->styleSheet(), QStringLiteral("color: gray;"));
    }
    QVERIFY2(sent.elapsed() >= 300 && sent.elapsed() < 2000, qPrintable(QString::number(sent.elapsed())));
    QVERIFY(label(w, "statusLabel")->text().endsWith("Operation canceled"));
    QVERIFY(poll->isActive());
}

QTEST_MAIN(TestSwitching)
#include "tst_switching.moc"
