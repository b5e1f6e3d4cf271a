#include "mainwindow.h"
#include "testdevice.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <climits>
#include <memory>

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void startsAsConfigured_data();
    void startsAsConfigured();
    void closeSavesPosition();
    void statusUrl_data();
    void statusUrl();
    void statusOutcome_data();
    void statusOutcome();
    void noUsableEinUrl_data();
    void noUsableEinUrl();
    void intervalCountsFromHandledAnswer();
    void handEditedFileTakesEffectAtNextPoll();
    void hugeIntervalIsClamped_data();
    void hugeIntervalIsClamped();
    void accessibleNamesFollowTheState();

private:
    static QLabel *label(MainWindow &w, const char *name) { return w.findChild<QLabel *>(name); }
};

void TestMainWindow::startsAsConfigured_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("moved");
    QTest::addColumn<QPoint>("pos");

    QTest::newRow("no file") << QByteArray() << "Quorvel" << false << QPoint();
    QTest::newRow("origin") << QByteArray("[Fenster]\nX=0\nY=0\n") << "Quorvel" << true << QPoint(0, 0);
    QTest::newRow("saved position") << QByteArray("[Allgemein]\nTitel=Flur\n[Fenster]\nX=40\nY=60\n") << "Flur" << true << QPoint(40, 60);
    QTest::newRow("x negative") << QByteArray("[Fenster]\nX=-5\nY=100\n") << "Quorvel" << false << QPoint();
    QTest::newRow("y negative") << QByteArray("[Fenster]\nX=100\nY=-1\n") << "Quorvel" << false << QPoint();
}

void TestMainWindow::startsAsConfigured()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, title);
    QFETCH(bool, moved);
    QFETCH(QPoint, pos);
    writeConfig(file);

    MainWindow w;
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.size(), QSize(360, 260));
    QCOMPARE(w.testAttribute(Qt::WA_Moved), moved);
    if (moved)
        QCOMPARE(w.pos(), pos);

    QLabel *dot = label(w, "stateIndicator");
    QCOMPARE(dot->text(), QStringLiteral("●"));
    QCOMPARE(dot->styleSheet(), QStringLiteral("color: gray;"));
    QCOMPARE(dot->font().pointSize(), 18);
    QLabel *state = label(w, "stateLabel");
    QCOMPARE(state->text(), QStringLiteral("Unbekannt"));
    QCOMPARE(state->font().pointSize(), 11);
    QVERIFY(state->font().bold());
    QCOMPARE(label(w, "statusLabel")->text(), QStringLiteral("Version 1.0.1"));
}

void TestMainWindow::closeSavesPosition()
{
    writeConfig("[Allgemein]\nTitel=Flur\n");
    {
        MainWindow w;
        w.move(123, 45);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(w.close());
    }
    MainWindow again;
    QCOMPARE(again.pos(), QPoint(123, 45));
    QCOMPARE(again.windowTitle(), QStringLiteral("Flur"));
}

void TestMainWindow::statusUrl_data()
{
    QTest::addColumn<QString>("einUrl");
    QTest::addColumn<QString>("expected");

    QTest::newRow("port, credentials, path, query dropped")
        << "http://admin:geheim@steckdose.test:8080/cm?cmnd=Power%20On#x" << "http://steckdose.test/cm?cmnd=Power";
    QTest::newRow("surrounding spaces") << "  http://steckdose.test/on \t" << "http://steckdose.test/cm?cmnd=Power";
    QTest::newRow("documentation address") << "http://192.0.2.7/relay/0?turn=on" << "http://192.0.2.7/cm?cmnd=Power";
    QTest::newRow("IPv6 keeps its brackets") << "http://[2001:db8::7]:8080/x" << "http://[2001:db8::7]/cm?cmnd=Power";
}

void TestMainWindow::statusUrl()
{
    QFETCH(QString, einUrl);
    QFETCH(QString, expected);
    writeConfig("[SenderEin]\nUrl=" + einUrl.toUtf8() + "\n");
    TestDevice device;
    device.answerAlways({200, "OK", R"({"POWER":"ON"})"});

    MainWindow w;
    QTRY_COMPARE(device.requests.size(), 1);
    const DeviceRequest &request = device.requests.first();
    QCOMPARE(request.method, QByteArray("GET"));
    QCOMPARE(request.url, expected);
    QVERIFY(!request.hasHeader("Authorization"));
    QVERIFY(!request.hasHeader("Content-Type"));
    QTRY_COMPARE(label(w, "stateLabel")->text(), QStringLiteral("EIN"));
}

void TestMainWindow::statusOutcome_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("reason");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("statusLine"); // a prefix; failures end in the network layer's text

    const QString green = "color: #2ecc40;", red = "color: #e74c3c;", gray = "color: gray;";
    const QString ready = "Bereit.", failed = "Status-Abfrage fehlgeschlagen: ";
    QTest::newRow("ON") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"ON"})") << green << "EIN" << ready;
    QTest::newRow("on") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"on"})") << green << "EIN" << ready;
    QTest::newRow("On") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"On"})") << green << "EIN" << ready;
    QTest::newRow("OFF") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"OFF"})") << red << "AUS" << ready;
    QTest::newRow("oFf") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"oFf"})") << red << "AUS" << ready;
    QTest::newRow("space before ON") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":" ON"})") << gray << "Unbekannt" << ready;
    QTest::newRow("string 1") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"1"})") << gray << "Unbekannt" << ready;
    QTest::newRow("other word") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":"TOGGLE"})") << gray << "Unbekannt" << ready;
    QTest::newRow("number") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":1})") << gray << "Unbekannt" << ready;
    QTest::newRow("boolean") << 200 << QByteArray("OK") << QByteArray(R"({"POWER":true})") << gray << "Unbekannt" << ready;
    QTest::newRow("key in other case") << 200 << QByteArray("OK") << QByteArray(R"({"Power":"ON"})") << gray << "Unbekannt" << ready;
    QTest::newRow("array") << 200 << QByteArray("OK") << QByteArray(R"([{"POWER":"ON"}])") << gray << "Unbekannt" << ready;
    QTest::newRow("empty body") << 200 << QByteArray("OK") << QByteArray() << gray << "Unbekannt" << ready;
    QTest::newRow("web page") << 200 << QByteArray("OK") << QByteArray("<html><body>ON</body></html>") << gray << "Unbekannt" << ready;
    QTest::newRow("401") << 401 << QByteArray("Unauthorized") << QByteArray(R"({"POWER":"ON"})") << gray << "Unbekannt" << failed;
    QTest::newRow("404") << 404 << QByteArray("Not Found") << QByteArray() << gray << "Unbekannt" << failed;
    QTest::newRow("reason with markup") << 404 << QByteArray("Not <b>Found</b>") << QByteArray() << gray << "Unbekannt" << failed;
    QTest::newRow("500") << 500 << QByteArray("Internal Server Error") << QByteArray() << gray << "Unbekannt" << failed;
}

void TestMainWindow::statusOutcome()
{
    QFETCH(int, status);
    QFETCH(QByteArray, reason);
    QFETCH(QByteArray, body);
    QFETCH(QString, colour);
    QFETCH(QString, word);
    QFETCH(QString, statusLine);
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=http://steckdose.test/on\n");
    TestDevice device;
    device.answerAlways({status, reason, body});

    MainWindow w;
    QLabel *statusLabel = label(w, "statusLabel");
    QTRY_VERIFY(statusLabel->text().startsWith(statusLine));
    QCOMPARE(label(w, "stateLabel")->text(), word);
    QCOMPARE(label(w, "stateIndicator")->styleSheet(), colour);
    if (status >= 404) // the reason phrase comes back inside the network layer's description
        QVERIFY2(statusLabel->text().contains(reason), qPrintable(statusLabel->text()));
    QCOMPARE(statusLabel->textFormat(), Qt::PlainText); // device text is never markup

    auto *poll = w.findChild<QTimer *>("pollTimer");
    QVERIFY(poll->isActive());
    QCOMPARE(poll->interval(), 60000);
    // The reply is handed back to the event loop for deletion, whatever the outcome.
    QTRY_VERIFY(w.findChild<QNetworkAccessManager *>()->findChildren<QNetworkReply *>().isEmpty());
}

void TestMainWindow::noUsableEinUrl_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("no file") << QByteArray();
    QTest::newRow("spaces only") << QByteArray("[SenderEin]\nUrl=\"   \"\n");
    QTest::newRow("no scheme parses as a path") << QByteArray("[SenderEin]\nUrl=192.0.2.5/cm\n");
    QTest::newRow("only Aus configured") << QByteArray("[SenderAus]\nUrl=http://steckdose.test/aus\n");
}

void TestMainWindow::noUsableEinUrl()
{
    QFETCH(QByteArray, file);
    writeConfig("[Allgemein]\nIntervall=1\n" + file);
    TestDevice device;

    MainWindow w;
    auto *poll = w.findChild<QTimer *>("pollTimer");
    QTRY_VERIFY(poll->isActive());
    QCOMPARE(poll->interval(), 1000);
    // Further cycles run without a request, and leave state and status line alone.
    QSignalSpy polls(poll, &QTimer::timeout);
    QTRY_COMPARE_WITH_TIMEOUT(polls.count(), 2, 3000);
    QVERIFY(poll->isActive());
    QVERIFY(device.requests.isEmpty());
    QCOMPARE(label(w, "stateLabel")->text(), QStringLiteral("Unbekannt"));
    QCOMPARE(label(w, "stateIndicator")->styleSheet(), QStringLiteral("color: gray;"));
    QCOMPARE(label(w, "statusLabel")->text(), QStringLiteral("Version 1.0.1"));
}

void TestMainWindow::intervalCountsFromHandledAnswer()
{
    writeConfig("[Allgemein]\nIntervall=1\n[SenderEin]\nUrl=http://steckdose.test/on\n");
    TestDevice device;
    DeviceAnswer slow{200, "OK", R"({"POWER":"OFF"})"};
    slow.delayMs = 500;
    device.answerAlways(slow);

    MainWindow w;
    QTRY_COMPARE_WITH_TIMEOUT(device.requests.size(), 1, 1000); // the first query is not an interval away
    QTRY_COMPARE_WITH_TIMEOUT(device.requests.size(), 2, 3000);
    const qint64 gap = device.requests.at(1).receivedAt - device.requests.at(0).receivedAt;
    QVERIFY2(gap >= 1450 && gap < 2500, qPrintable(QString::number(gap)));
}

void TestMainWindow::handEditedFileTakesEffectAtNextPoll()
{
    writeConfig("[Allgemein]\nIntervall=1\n[SenderEin]\nUrl=http://steckdose.test/on\n");
    TestDevice device;
    device.answerAlways({200, "OK", R"({"POWER":"ON"})"});

    MainWindow w;
    auto *poll = w.findChild<QTimer *>("pollTimer");
    QTRY_VERIFY(poll->isActive());
    writeConfig("[Allgemein]\nIntervall=3\n[SenderEin]\nUrl=http://flur.test/on\n");
    QTRY_COMPARE_WITH_TIMEOUT(device.requests.size(), 2, 2000);
    QCOMPARE(device.requests.at(1).url, QStringLiteral("http://flur.test/cm?cmnd=Power"));
    QTRY_COMPARE(poll->interval(), 3000);
}

void TestMainWindow::hugeIntervalIsClamped_data()
{
    QTest::addColumn<QByteArray>("interval");
    QTest::addColumn<int>("ms");
    QTest::newRow("largest that fits") << QByteArray("2147483") << 2147483000;
    QTest::newRow("just beyond") << QByteArray("2147484") << INT_MAX;
    QTest::newRow("largest int") << QByteArray("2147483647") << INT_MAX;
}

void TestMainWindow::hugeIntervalIsClamped()
{
    QFETCH(QByteArray, interval);
    QFETCH(int, ms);
    writeConfig("[Allgemein]\nIntervall=" + interval + "\n");

    MainWindow w;
    auto *poll = w.findChild<QTimer *>("pollTimer");
    QTRY_VERIFY(poll->isActive());
    QCOMPARE(poll->interval(), ms);
}

void TestMainWindow::accessibleNamesFollowTheState()
{
    writeConfig("[Allgemein]\nIntervall=1\n[SenderEin]\nUrl=http://steckdose.test/on\n");
    TestDevice device;
    device.answerBy([&device](const DeviceRequest &) {
        return DeviceAnswer(200, "OK", device.requests.size() == 1 ? R"({"POWER":"ON"})" : R"({"POWER":"OFF"})");
    });
    auto name = [](QObject *o) { return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name); };

    MainWindow w;
    QStringList buttons;
    for (QPushButton *b : w.findChildren<QPushButton *>())
        buttons << name(b);
    QCOMPARE(buttons, QStringList({"Über Quorvel", "Konfiguration", "Ein", "Aus"}));
    QLabel *dot = label(w, "stateIndicator");
    QLabel *word = label(w, "stateLabel");
    QCOMPARE(name(dot), QStringLiteral("Zustand: Unbekannt"));
    QTRY_COMPARE(name(dot), QStringLiteral("Zustand: EIN"));
    QCOMPARE(name(word), QStringLiteral("Zustand: EIN"));
    QTRY_COMPARE(name(word), QStringLiteral("Zustand: AUS"));
    QCOMPARE(name(dot), QStringLiteral("Zustand: AUS"));
    QCOMPARE(dot->text(), QStringLiteral("●")); // the visible texts stay as they are
    QCOMPARE(word->text(), QStringLiteral("AUS"));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
