#include "configdialog.h"
#include "mainwindow.h"
#include "support.h"

// The device as the main window sees it: status queries and switch requests.
class TestNetwork : public QObject
{
    Q_OBJECT

private slots:
    void outcome_data();
    void outcome();
    void followsTheFile();
    void request_data();
    void request();
};

void TestNetwork::outcome_data()
{
    QTest::addColumn<QByteArray>("einUrl");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("line"); // a prefix: failures end in the network layer's text

    const QByteArray url = "http://steckdose.test/on";
    const QString ready = "Bereit.", failed = "Status-Abfrage fehlgeschlagen: ";
    const QString tooLarge = failed + "Antwort zu groß (mehr als 1 MiB)", noAnswer = failed + "Keine Antwort innerhalb von 15 Sekunden";
    const QByteArray pad(1024 * 1024 - 22, 'x'), huge(4 << 20, 'x'); // pad: the body below is 1 MiB exactly
    const auto body = [](const QByteArray &b) { return Answer{200, b}; };

    // clang-format off
    QTest::newRow("URL reduced to scheme and host") << QByteArray("http://a:pw@steckdose.test:8080/cm?x=1#y") << body(R"({"POWER":"ON"})") << "EIN" << ready;
    QTest::newRow("IPv6 host, spaces") << QByteArray("\" http://[2001:db8::7]:8080/x \"") << body(R"({"POWER":"on"})") << "EIN" << ready;
    QTest::newRow("URL of spaces: nothing sent") << QByteArray("\"   \"") << Answer() << "Unbekannt" << "Version 1.0.1";
    QTest::newRow("no scheme: nothing sent") << QByteArray("192.0.2.5/cm") << Answer() << "Unbekannt" << "Version 1.0.1";
    QTest::newRow("oFf") << url << body(R"({"POWER":"oFf"})") << "AUS" << ready;
    QTest::newRow("space before ON") << url << body(R"({"POWER":" ON"})") << "Unbekannt" << ready;
    QTest::newRow("key in another case") << url << body(R"({"Power":"ON"})") << "Unbekannt" << ready;
    QTest::newRow("deeply nested") << url << body(QByteArray(200000, '[')) << "Unbekannt" << ready;
    QTest::newRow("1 MiB is not more than 1 MiB") << url << body(R"({"POWER":"OFF","x":")" + pad + "\"}") << "AUS" << ready;
    QTest::newRow("several MiB") << url << body(R"({"POWER":"ON","x":")" + huge + "\"}") << "Unbekannt" << tooLarge;
    QTest::newRow("302 not followed") << url << Answer{302, {}, 0, false, "Found\r\nLocation: http://steckdose.test/json"} << "Unbekannt" << ready;
    QTest::newRow("404 says ON") << url << Answer{404, R"({"POWER":"ON"})", 0, false, "Not <b>Found</b>"} << "Unbekannt" << failed;
    QTest::newRow("trickle") << url << Answer{200, {}, 0, 1} << "Unbekannt" << noAnswer;
    QTest::newRow("stream without end, cut as it comes") << url << Answer{200, {}, 0, 1 << 20} << "Unbekannt" << tooLarge;
    // clang-format on
}

void TestNetwork::outcome()
{
    QFETCH(QByteArray, einUrl);
    QFETCH(Answer, answer);
    QFETCH(QString, word);
    QFETCH(QString, line);
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=" + einUrl + "\n[SenderAus]\nUrl=http://steckdose.test/aus\n");
    FakeDevice device;
    device.answer = [answer](const QByteArray &) { return answer; };

    MainWindow w;
    auto *manager = w.findChild<QNetworkAccessManager *>();
    QVERIFY(manager->transferTimeout() == 15000 && manager->redirectPolicy() == QNetworkRequest::ManualRedirectPolicy); // the program's own
    manager->setTransferTimeout(400);
    auto *status = w.findChild<QLabel *>("statusLabel"), *dot = w.findChild<QLabel *>("stateIndicator");
    auto *poll = w.findChild<QTimer *>("pollTimer");
    QTRY_VERIFY(poll->isActive() || !device.requests.isEmpty());
    QElapsedTimer started;
    started.start();
    QTRY_VERIFY(poll->isActive());
    QVERIFY2(status->text().startsWith(line), qPrintable(status->text()));
    QVERIFY2(!line.endsWith("MiB)") || started.elapsed() < 300, qPrintable(QString::number(started.elapsed()))); // cut well before the time limit
    const QMap<QString, QString> colours{{"EIN", "color: #2ecc40;"}, {"AUS", "color: #e74c3c;"}, {"Unbekannt", "color: gray;"}};
    QLabel *state = w.findChild<QLabel *>("stateLabel");
    QCOMPARE(QStringList({state->text(), dot->styleSheet(), QAccessible::queryAccessibleInterface(state)->text(QAccessible::Name)}), QStringList({word, colours[word], "Zustand: " + word}));
    QVERIFY(status->text().contains(answer.reason) || answer.status < 400); // shown as text, never as markup
    QCOMPARE(device.requests.size(), int(line != "Version 1.0.1"));
    const QByteArray host = einUrl.contains("db8") ? "http://[2001:db8::7]" : "http://steckdose.test";
    for (const QByteArray &r : device.requests) // GET of scheme and host only, nothing added
        QVERIFY2(r.startsWith("GET " + host + "/cm?cmnd=Power HTTP/1.1\r\n") && !r.toLower().contains("\nauthorization:") && !r.toLower().contains("\ncontent-type:"), r);
    // Every reply is handed back for deletion, whatever the outcome.
    QTRY_VERIFY(manager->findChildren<QNetworkReply *>().isEmpty());
}

// Each poll reads the file again, whether the dialog saved it or a hand changed it, and the
// interval counts from the handled answer. The window keeps polling behind the modal dialog.
void TestNetwork::followsTheFile()
{
    writeConfig("[Allgemein]\nIntervall=1\n[SenderEin]\nUrl=http://steckdose.test/on\n");
    FakeDevice device;
    device.answer = [](const QByteArray &) { return Answer{200, R"({"POWER":"ON"})", 100}; };
    MainWindow w;
    auto *poll = w.findChild<QTimer *>("pollTimer");
    auto *status = w.findChild<QLabel *>("statusLabel"), *state = w.findChild<QLabel *>("stateLabel"), *dot = w.findChild<QLabel *>("stateIndicator");
    whenShown<ConfigDialog>([&](ConfigDialog *d) {
        const bool polled = QTest::qWaitFor([&] { return state->text() == "EIN"; }, 5000);
        d->findChildren<QLineEdit *>()[0]->setText(QStringLiteral("Küche ☰"));
        d->findChildren<QLineEdit *>()[2]->setText(QStringLiteral("http://kueche.test/ein"));
        button(d, "Speichern")->click();
        QVERIFY(polled);
    });
    button(&w, "☰")->click();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.windowTitle() + '|' + status->text(), QStringLiteral("Küche ☰|Konfiguration gespeichert."));
    QVERIFY(!poll->isActive());
    QCOMPARE(announced(&w), "Zustand: EIN|");
    w.findChild<QLabel *>("announcement")->clear();
    dot->setStyleSheet("color: blue;");
    QTRY_COMPARE(device.requests.size(), 2);
    QVERIFY2(device.requests[1].startsWith("GET http://kueche.test/cm?cmnd=Power ") && clock.elapsed() < 350, qPrintable(QString::number(clock.elapsed()))); // 200 ms after the save
    QTRY_VERIFY(poll->isActive());
    QCOMPARE(announced(&w) + dot->styleSheet(), "|color: blue;"); // the same state: nothing new to hear, nothing restyled
    clock.restart();
    writeConfig("[Allgemein]\nIntervall=3\n");
    QTRY_COMPARE(poll->interval(), 3000);
    QVERIFY2(clock.elapsed() >= 900, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(QStringList({state->text(), dot->styleSheet(), status->text(), announced(&w)}), QStringList({"Unbekannt", "color: gray;", "Bereit.", "Zustand: Unbekannt|"}));

    // A save that could not be written and was then cancelled leaves nothing behind, and a file
    // that cannot be read (here a socket, for root too) is not written over. (Until the switch
    // below, a file without a URL has sent nothing.)
    QLocalServer unreadable;
    whenShown<ConfigDialog>([&](ConfigDialog *d) {
        QVERIFY(QFile::remove(configPath()) && unreadable.listen(configPath()));
        d->findChildren<QLineEdit *>()[0]->setText("Verworfen");
        d->findChildren<QLineEdit *>()[2]->setText("http://verworfen.test/ein");
        button(d, "Speichern")->click();
        QVERIFY(d->isVisible());
        button(d, "Abbrechen")->click();
    });
    button(&w, "☰")->click();
    const QByteArray known = "[SenderEin]\nUrl=http://steckdose.test/on\n";
    writeConfig(known);
    const bool polling = poll->isActive();
    button(&w, "Ein")->click();
    QVERIFY(polling && !poll->isActive()); // no status query while the switch is on its way
    QTRY_COMPARE(status->text(), QStringLiteral("Erfolgreich gesendet. HTTP-Status: 200"));
    button(&w, "Aus")->click(); // before the state is heard: what became of this press is heard, then the state alone
    QTRY_COMPARE(device.requests.size(), 4); // the switch, and 600 ms later the state
    QVERIFY(device.requests[2].startsWith("POST http://steckdose.test/on ") && device.requests[3].startsWith("GET http://steckdose.test/cm?cmnd=Power "));
    QTRY_COMPARE(announced(&w), "Zustand: EIN|");
    QVERIFY(w.close());
    QFile file(configPath());
    QCOMPARE(file.open(QIODevice::ReadOnly) ? file.readAll() : "", QString("[Fenster]\nX=%1\nY=%2\n\n").arg(w.x()).arg(w.y()).toUtf8() + known);
}

void TestNetwork::request_data()
{
    QTest::addColumn<QByteArray>("target"); // the file's SenderAus lines
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing may be sent
    QTest::addColumn<QString>("line"); // a prefix: failures end in the network layer's text
    QTest::addColumn<Answer>("then"); // the state query's answer after a success
    QTest::addColumn<QString>("after"); // the state, its colour and a prefix of the status line then

    const QByteArray aus = "Url=http://steckdose.test/aus\n";
    const QString failed = "Fehler beim Senden: ", ok = "Erfolgreich gesendet. HTTP-Status: ";
    // clang-format off
    QTest::newRow("no method, 302 not followed") << aus << Answer{302, {}, 0, false, "Found\r\nLocation: http://anders.test/"} << QByteArray("POST http://steckdose.test/aus") << ok + "302" << Answer{200, R"({"POWER":"OFF"})"} << "AUS|color: #e74c3c;|Bereit.";
    QTest::newRow("space before POST, 500, no password shown") << QByteArray("Url=http://admin:geheim@steckdose.test/aus\nMethod=\" POST\"") << Answer{500, {}, 0, false, "<i>Kaputt</i>"} << QByteArray("GET http://steckdose.test/aus") << failed << Answer() << "";
    QTest::newRow("used whole, credentials when asked") << QByteArray("Url=\" http://admin:geheim@steckdose.test:8080/cm?cmnd=Power%20Off&x=1 \"\nMethod=post") << Answer()
                                                        << QByteArray("POST http://steckdose.test:8080/cm?cmnd=Power%20Off&x=1") << ok + "200" << Answer{200, R"({"POWER":"HALB"})"} << "Unbekannt|color: gray;|Bereit.";
    QTest::newRow("the state query then fails") << aus + "Method=GET" << Answer() << QByteArray("GET http://steckdose.test/aus") << ok + "200" << Answer{404} << "Unbekannt|color: gray;|Status-Abfrage fehlgeschlagen: ";
    QTest::newRow("trickle") << aus << Answer{200, {}, 0, 1} << QByteArray("POST http://steckdose.test/aus") << failed + "Keine Antwort innerhalb von 15 Sekunden" << Answer() << "";
    QTest::newRow("no URL") << QByteArray("Url=\"   \"") << Answer() << QByteArray() << "Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen." << Answer() << "";
    QTest::newRow("no scheme") << QByteArray("Url=192.0.2.5/relay/0?turn=on") << Answer() << QByteArray() << "Fehler: Ungültige URL (Schema fehlt?)." << Answer() << "";
    QTest::newRow("not valid") << QByteArray("Url=http://[2001:db8::7/x") << Answer() << QByteArray() << "Fehler: Ungültige URL (Schema fehlt?)." << Answer() << "";
    // clang-format on
}

// The buttons rest while a switch is on its way; the first status query goes out and is answered
// meanwhile, and each reply is handled as what it is. A success is followed by a status query 600 ms
// later, a failure by the next poll an interval later; a target that cannot be used changes nothing.
void TestNetwork::request()
{
    QFETCH(QByteArray, target);
    QFETCH(Answer, answer);
    QFETCH(QByteArray, sent);
    QFETCH(QString, line);
    QFETCH(Answer, then);
    QFETCH(QString, after);
    writeConfig("[Allgemein]\nIntervall=2\n[SenderEin]\nUrl=http://steckdose.test/ein\n[SenderAus]\n" + target + "\n");
    FakeDevice device;
    int queries = 0;
    device.answer = [&](const QByteArray &r) {
        if (r.contains("/cm?cmnd=Power HTTP")) // the switch reply says ON: the display must not take it from there
            return queries++ ? then : Answer{200, R"({"POWER":"OFF"})"};
        if (r.contains(":8080") && !r.toLower().contains("\nauthorization: basic " + QByteArray("admin:geheim").toBase64().toLower() + "\r\n"))
            return Answer{401, {}, 0, false, "Unauthorized\r\nWWW-Authenticate: Basic realm=\"plug\""}; // a header after the reason
        return Answer{answer.status, answer.body, 600, answer.trickle, answer.reason};
    };
    MainWindow w;
    w.findChild<QNetworkAccessManager *>()->setTransferTimeout(900);
    auto *poll = w.findChild<QTimer *>("pollTimer");
    auto *status = w.findChild<QLabel *>("statusLabel"), *state = w.findChild<QLabel *>("stateLabel"), *dot = w.findChild<QLabel *>("stateIndicator");
    QPushButton *aus = button(&w, "Aus");
    aus->setFocus();

    QTest::keyClick(aus, Qt::Key_Space); // before the first status query, 200 ms after start
    const bool refused = sent.isEmpty();
    QCOMPARE(status->text(), refused ? line : "Sende…");
    QCOMPARE(announced(&w), status->text() + '|');
    QCOMPARE(button(&w, "Ein")->isEnabled() + aus->isEnabled(), refused ? 2 : 0);
    QCOMPARE(w.focusWidget(), aus); // where the user pressed, also while disabled
    QTRY_COMPARE(state->text(), QStringLiteral("AUS"));
    QCOMPARE(button(&w, "Aus")->isEnabled(), refused);
    QCOMPARE(status->text(), refused ? "Bereit." : "Sende…"); // the line speaks of the switch until its answer
    QTRY_VERIFY2(refused || status->text().startsWith(line), qPrintable(status->text()));
    QElapsedTimer handled;
    handled.start();
    QVERIFY(button(&w, "Ein")->isEnabled() && button(&w, "Aus")->isEnabled());
    const QByteArray switched = refused ? QByteArray() : device.requests[int(sent.contains(":8080"))];
    QCOMPARE(device.requests.size(), refused ? 1 : int(sent.contains(":8080")) + 2);
    QCOMPARE(switched.left(switched.indexOf(" HTTP/")), sent);
    QCOMPARE(switched.toLower().contains("\ncontent-type: text/html; charset=utf-8\r\n") && switched.toLower().contains("\ncontent-length: 0\r\n"), sent.startsWith("POST")); // header names in any case
    QVERIFY((status->text().contains(answer.reason) || answer.status < 400) && !status->text().contains("geheim")); // as text, never as markup
    QVERIFY(state->text() == "AUS" && poll->isActive() && poll->interval() == 2000); // not read as a state; the poll goes on
    QCOMPARE(w.focusWidget(), aus);
    if (!line.startsWith("Erfolgreich")) { // armed again by the failure, not left from the status answer
        QVERIFY2(poll->remainingTime() > 1750, qPrintable(QString::number(poll->remainingTime())));
        QCOMPARE(announced(&w), (refused ? "Zustand: AUS" : status->text()) + '|');
        return;
    }
    QTRY_COMPARE(device.requests.size(), int(sent.contains(":8080")) + 3);
    QVERIFY(device.requests.last().startsWith("GET http://steckdose.test/cm?cmnd=Power "));
    QVERIFY2(handled.elapsed() >= 500 && handled.elapsed() < 1500, qPrintable(QString::number(handled.elapsed())));
    QTRY_VERIFY2((state->text() + '|' + dot->styleSheet() + '|' + status->text()).startsWith(after), qPrintable(status->text()));
    QCOMPARE(announced(&w), line + "|Zustand: " + state->text());
    QTest::keyClick(aus, Qt::Key_Tab);
    QVERIFY(w.focusWidget() != aus);
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
