#include "configdialog.h"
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
    QTest::addColumn<QString>("state"); // the word and the colour of the dot
    QTest::addColumn<QString>("line"); // a prefix: failures end in the network layer's text

    // pad makes the "1 MiB is not more" body exactly 1 MiB.
    const QByteArray url = "http://steckdose.test/on", pad(1024 * 1024 - 22, 'x');
    const QString on = "EIN color: #2ecc40;", off = "AUS color: #e74c3c;", unknown = "Unbekannt color: gray;";
    const QString ready = "Bereit.", failed = "Status-Abfrage fehlgeschlagen: ", unsent = "Version 1.0.1";
    const QString tooLarge = failed + "Antwort zu groß (mehr als 1 MiB)";
    const auto body = [](const QByteArray &b) { return Answer{200, b}; };
    QTest::newRow("URL reduced to scheme and host")
        << QByteArray("http://a:pw@steckdose.test:8080/cm?x=1#y") << body(R"({"POWER":"ON"})") << on << ready;
    QTest::newRow("IPv6 host, spaces") << QByteArray("\" http://[2001:db8::7]:8080/x \"") << body(R"({"POWER":"on"})")
                                       << on << ready;
    QTest::newRow("URL of spaces: nothing sent") << QByteArray("\"   \"") << Answer() << unknown << unsent;
    QTest::newRow("no host: nothing sent") << QByteArray("192.0.2.5/cm") << Answer() << unknown << unsent;
    QTest::newRow("oFf") << url << body(R"({"POWER":"oFf"})") << off << ready;
    QTest::newRow("space before ON") << url << body(R"({"POWER":" ON"})") << unknown << ready;
    QTest::newRow("1 MiB is not more") << url << body(R"({"POWER":"OFF","x":")" + pad + "\"}") << off << ready;
    QTest::newRow("several MiB") << url << body(QByteArray(4 << 20, '[')) << unknown << tooLarge;
    QTest::newRow("302 not followed") << url << Answer{302, {}, 0, 0, "Found\r\nLocation: http://steckdose.test/j"}
                                      << unknown << ready;
    QTest::newRow("404 says ON") << url << Answer{404, R"({"POWER":"ON"})", 0, 0, "Not Found"} << unknown << failed;
    QTest::newRow("trickle") << url << Answer{200, {}, 0, 1} << unknown
                             << failed + "Keine Antwort innerhalb von 15 Sekunden";
    QTest::newRow("stream without end, cut as it comes") << url << Answer{200, {}, 0, 1 << 20} << unknown << tooLarge;
}

void TestNetwork::outcome()
{
    QFETCH(QByteArray, einUrl);
    QFETCH(Answer, answer);
    QFETCH(QString, state);
    QFETCH(QString, line);
    writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=" + einUrl + "\n");
    FakeDevice device;
    device.answer = [answer](const QByteArray &) { return answer; };

    Window w;
    w.word->setText("?"); // every answer is then a new state, shown in its own colour
    auto *manager = w.findChild<QNetworkAccessManager *>();
    QCOMPARE(manager->transferTimeout(), 15000); // the program's own limit, shortened here
    QCOMPARE(manager->redirectPolicy(), QNetworkRequest::ManualRedirectPolicy);
    manager->setTransferTimeout(400);
    QTRY_VERIFY(w.poll->isActive() || !device.requests.isEmpty());
    QElapsedTimer started;
    started.start();
    QTRY_VERIFY(w.poll->isActive());
    QVERIFY2(w.status->text().startsWith(line), qPrintable(w.status->text()));
    QVERIFY2(!line.endsWith("MiB)") || started.elapsed() < 300, QByteArray::number(started.elapsed()));
    QCOMPARE(w.word->text() + ' ' + w.dot->styleSheet(), state);
    // A GET of the scheme and host, nothing else.
    const QByteArray host = einUrl.contains("db8") ? "[2001:db8::7]" : "steckdose.test";
    const bool sent = line != "Version 1.0.1";
    QCOMPARE(device.requests.size(), int(sent));
    QCOMPARE(device.requests.value(0).split('\r')[0], sent ? "GET http://" + host + "/cm?cmnd=Power HTTP/1.1" : "");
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
    Window w;
    whenShown<ConfigDialog>([&](ConfigDialog *d) {
        const bool polled = QTest::qWaitFor([&] { return w.word->text() == "EIN"; }, 5000);
        d->findChildren<QLineEdit *>()[0]->setText(QStringLiteral("Küche ☰"));
        d->findChildren<QLineEdit *>()[2]->setText(QStringLiteral("http://kueche.test/ein"));
        button(d, "Speichern")->click();
        QVERIFY(polled);
    });
    button(&w, "☰")->click();
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(w.windowTitle() + '|' + w.status->text(), QStringLiteral("Küche ☰|Konfiguration gespeichert."));
    QVERIFY(!w.poll->isActive());
    QCOMPARE(heard(), QStringList("Zustand: EIN|"));
    w.dot->setStyleSheet("color: blue;");
    QTRY_COMPARE(device.requests.size(), 2); // 200 ms after the save, from the saved file
    QVERIFY2(clock.elapsed() < 350, QByteArray::number(clock.elapsed()));
    QVERIFY(device.requests[1].startsWith("GET http://kueche.test/cm?cmnd=Power "));
    QTRY_VERIFY(w.poll->isActive());
    // The same state: nothing to hear or restyle.
    QCOMPARE(heard().join("") + w.dot->styleSheet(), "color: blue;");
    clock.restart();
    writeConfig("[Allgemein]\nIntervall=3\n");
    QTRY_COMPARE(w.poll->interval(), 3000);
    QVERIFY2(clock.elapsed() >= 900, QByteArray::number(clock.elapsed()));
    QCOMPARE(w.word->text() + ' ' + w.dot->styleSheet() + ' ' + w.status->text(), "Unbekannt color: gray; Bereit.");
    QCOMPARE(heard(), QStringList("Zustand: Unbekannt|"));

    // A save that could not be written and was then cancelled leaves nothing behind, and a file
    // that cannot be read (here a socket, for root too) is not written over.
    QLocalServer unreadable;
    whenShown<ConfigDialog>([&](ConfigDialog *d) {
        QVERIFY(QFile::remove(configPath()) && unreadable.listen(configPath()));
        d->findChildren<QLineEdit *>()[2]->setText("http://verworfen.test/ein");
        button(d, "Speichern")->click();
        QVERIFY(d->isVisible());
        button(d, "Abbrechen")->click();
    });
    button(&w, "☰")->click();
    const QByteArray known = "[SenderEin]\nUrl=http://steckdose.test/on\n";
    writeConfig(known);
    QVERIFY(w.poll->isActive());
    button(&w, "Ein")->click();
    QVERIFY(!w.poll->isActive()); // no status query while the switch is on its way
    QTRY_COMPARE(w.status->text(), QStringLiteral("Erfolgreich gesendet. HTTP-Status: 200"));
    // Before the state is heard: only what became of this press, then the state.
    button(&w, "Aus")->click();
    QTRY_COMPARE(w.word->text(), QStringLiteral("EIN"));
    QCOMPARE(device.requests.size(), 4); // the switch, and 600 ms later the state
    QVERIFY(device.requests[2].startsWith("POST http://steckdose.test/on "));
    QCOMPARE(heard(),
             QStringList({"Sende…|", "Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen.|", "Zustand: EIN|"}));
    QVERIFY(w.close());
    QCOMPARE(contents(), QString("[Fenster]\nX=%1\nY=%2\n\n").arg(w.x()).arg(w.y()).toUtf8() + known);
}

void TestNetwork::request_data()
{
    QTest::addColumn<QByteArray>("target"); // the file's SenderAus lines
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("sent"); // empty: nothing may be sent
    QTest::addColumn<QString>("line"); // a prefix: failures end in the network layer's text

    const QByteArray aus = "Url=http://steckdose.test/aus\n", post = "POST http://steckdose.test/aus", none;
    const QString failed = "Fehler beim Senden: ", ok = "Erfolgreich gesendet. HTTP-Status: ";
    const QString invalid = "Fehler: Ungültige URL (Schema fehlt?).";
    QTest::newRow("no method, 302 not followed")
        << aus << Answer{302, {}, 0, 0, "Found\r\nLocation: http://a.test/"} << post << ok + "302";
    QTest::newRow("space before POST, 500, no password shown")
        << QByteArray("Url=http://admin:geheim@steckdose.test/aus\nMethod=\" POST\"") << Answer{500}
        << QByteArray("GET http://steckdose.test/aus") << failed;
    QTest::newRow("used whole, credentials when asked")
        << QByteArray("Url=\" http://admin:geheim@steckdose.test:8080/cm?cmnd=Power%20Off&x=1 \"\nMethod=post")
        << Answer() << QByteArray("POST http://steckdose.test:8080/cm?cmnd=Power%20Off&x=1") << ok + "200";
    QTest::newRow("GET") << aus + "Method=GET" << Answer() << QByteArray("GET http://steckdose.test/aus") << ok + "200";
    QTest::newRow("trickle") << aus << Answer{200, {}, 0, 1} << post
                             << failed + "Keine Antwort innerhalb von 15 Sekunden";
    QTest::newRow("no URL") << QByteArray("Url=\"   \"") << Answer() << none
                            << "Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen.";
    QTest::newRow("no scheme") << QByteArray("Url=192.0.2.5/relay/0?turn=on") << Answer() << none << invalid;
    QTest::newRow("not valid") << QByteArray("Url=http://[2001:db8::7/x") << Answer() << none << invalid;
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
    writeConfig("[Allgemein]\nIntervall=2\n[SenderEin]\nUrl=http://steckdose.test/ein\n[SenderAus]\n" + target + "\n");
    FakeDevice device;
    device.answer = [&](const QByteArray &r) {
        if (r.contains("/cm?cmnd=Power HTTP"))
            return Answer{200, R"({"POWER":"OFF"})"};
        // A challenge, with a header after the reason, until the credentials come.
        const QByteArray credentials = "\nauthorization: basic " + QByteArray("admin:geheim").toBase64().toLower();
        if (r.contains(":8080") && !r.toLower().contains(credentials + "\r\n"))
            return Answer{401, {}, 0, 0, "Unauthorized\r\nWWW-Authenticate: Basic realm=\"plug\""};
        // The switch's answer says ON: it must not be read as a state.
        return Answer{answer.status, answer.body, 600, answer.trickle, answer.reason};
    };
    Window w;
    w.findChild<QNetworkAccessManager *>()->setTransferTimeout(900);
    QPushButton *ein = button(&w, "Ein"), *aus = button(&w, "Aus");
    aus->setFocus();

    QTest::keyClick(aus, Qt::Key_Space); // before the first status query, 200 ms after start
    const bool refused = sent.isEmpty();
    QCOMPARE(w.status->text(), refused ? line : "Sende…");
    QCOMPARE(heard(), QStringList(w.status->text() + '|'));
    QCOMPARE(ein->isEnabled() + aus->isEnabled(), refused ? 2 : 0);
    QCOMPARE(w.focusWidget(), aus); // where the user pressed, also while disabled
    QTRY_COMPARE(w.word->text(), QStringLiteral("AUS"));
    // The line speaks of the switch until its answer.
    QCOMPARE(w.status->text(), refused ? "Bereit." : "Sende…");
    QTRY_VERIFY2(refused || w.status->text().startsWith(line), qPrintable(w.status->text()));
    QElapsedTimer handled;
    handled.start();
    QVERIFY(ein->isEnabled() && aus->isEnabled() && !w.status->text().contains("geheim"));
    const int challenged = sent.contains(":8080");
    QCOMPARE(device.requests.size(), refused ? 1 : challenged + 2);
    const QByteArray switched = refused ? QByteArray() : device.requests[challenged];
    QCOMPARE(switched.left(switched.indexOf(" HTTP/")), sent);
    const QByteArray head = switched.toLower(); // header names in any case
    const bool form = head.contains("\ncontent-type: text/html; charset=utf-8\r\n");
    QCOMPARE(form && head.contains("\ncontent-length: 0\r\n"), sent.startsWith("POST"));
    QVERIFY(w.word->text() == "AUS" && w.poll->isActive() && w.poll->interval() == 2000);
    if (!line.startsWith("Erfolgreich")) { // armed again by the failure, not left from the status answer
        QVERIFY2(w.poll->remainingTime() > 1750, QByteArray::number(w.poll->remainingTime()));
        QCOMPARE(heard(),
                 QStringList("Zustand: AUS|") + (refused ? QStringList() : QStringList(w.status->text() + '|')));
        return;
    }
    QTRY_COMPARE(spoken.size(), 2);
    QVERIFY2(handled.elapsed() >= 500 && handled.elapsed() < 1500, QByteArray::number(handled.elapsed()));
    QCOMPARE(device.requests.size(), challenged + 3);
    // The result with the state it led to.
    QCOMPARE(heard(), QStringList({"Zustand: AUS|", line + "|Zustand: AUS"}));
    QTest::keyClick(aus, Qt::Key_Tab);
    QVERIFY(w.focusWidget() != aus);
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
