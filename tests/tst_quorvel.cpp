// Quorvel as a user, the plug, the configuration file and a screen reader meet it. Below: a fake
// device, the file beside the test binary, and finding what a user sees and hears.
#include "aboutdialog.h"
#include "configdialog.h"
#include "desktop.h"
#include "mainwindow.h"

#include <QtNetwork>
#include <QtTest>
#include <QtWidgets>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

// A device's answer to the status query.
const auto power = [](const QByteArray &state) { return "{\"POWER\":\"" + state + "\"}"; };
// The status line as a row gives it: the program's own text whole, a "*" for what the network layer adds.
const auto asGiven = [](const QString &text, const QString &line) {
    return line.endsWith('*') && text.size() >= line.size() ? text.left(line.size() - 1) + '*' : text;
};

// How the fake device answers a request. A trickle announces a huge body and then sends that many
// bytes every 10 ms without end.
struct Answer
{
    int status = 200;
    QByteArray body = power("ON");
    int delayMs = 0;
    int trickle = 0;
    QByteArray reason = "OK";
};
Q_DECLARE_METATYPE(Answer)

// Plays every device: a loopback server installed as the application's HTTP proxy, so that each
// request line names the absolute URL ("GET http://steckdose.test/cm?cmnd=Power HTTP/1.1"). It
// records each request's head and answers as `answer` says, one request per connection.
struct FakeDevice : QTcpServer
{
    std::function<Answer(const QByteArray &head)> answer;
    QList<QByteArray> requests;

    FakeDevice()
    {
        listen(QHostAddress::LocalHost);
        QNetworkProxy::setApplicationProxy({QNetworkProxy::HttpProxy, "127.0.0.1", serverPort()});
        connect(this, &QTcpServer::newConnection, [this] {
            QTcpSocket *socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, [this, socket] {
                const QByteArray head = socket->property("head").toByteArray() + socket->readAll();
                socket->setProperty("head", head);
                if (!head.contains("\r\n\r\n"))
                    return;
                requests << head;
                const Answer a = answer(head);
                QTimer::singleShot(a.delayMs, socket, [socket, a] {
                    const QByteArray length = a.trickle ? "1000000000000" : QByteArray::number(a.body.size());
                    socket->write("HTTP/1.1 " + QByteArray::number(a.status) + ' ' + a.reason
                                  + "\r\nContent-Length: " + length + "\r\n\r\n" + (a.trickle ? "" : a.body));
                    if (!a.trickle)
                        return socket->disconnectFromHost();
                    auto *trickle = new QTimer(socket);
                    connect(trickle, &QTimer::timeout, [socket, a] { socket->write(QByteArray(a.trickle, ' ')); });
                    trickle->start(10);
                });
            });
        });
    }
    ~FakeDevice() override { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }
};

// The main window, with the parts that tests read.
struct Window : MainWindow
{
    QLabel *dot = findChild<QLabel *>("stateIndicator"), *word = findChild<QLabel *>("stateLabel"),
           *status = findChild<QLabel *>("statusLabel");
    QTimer *poll = findChild<QTimer *>("pollTimer");
    int restyles = 0; // of the dot, once the window watches it
    bool eventFilter(QObject *, QEvent *e) { return restyles += e->type() == e->StyleChange, false; }
};

class TestQuorvel : public QObject
{
    Q_OBJECT

private:
    static QString configPath() { return QCoreApplication::applicationDirPath() + "/quorvel.config"; }
    static QByteArray contents()
    {
        QFile file(configPath());
        return file.open(QFile::ReadOnly) ? file.readAll() : "";
    }
    // What a screen reader was given to speak since the last call: for each notification shown, its
    // text and the detail after it.
    inline static QStringList spoken;
    static QStringList heard() { return std::exchange(spoken, {}); }

    // Starts a case from a known file, a null text meaning none, and with nothing heard yet.
    static void writeConfig(const QByteArray &bytes)
    {
        heard();
        QFile::remove(configPath());
        QFile file(configPath());
        if (!bytes.isNull()
            && !(file.open(QFile::WriteOnly) && file.write(bytes) == bytes.size() && file.flush()))
            qFatal("cannot write %s", qPrintable(configPath()));
        // The settings layer caches a file by size and time; each case's file must look new to it.
        static int written = 0;
        file.setFileTime(QDateTime::currentDateTime().addSecs(-++written), QFile::FileModificationTime);
    }

    static QPushButton *button(QWidget *parent, const QString &text)
    {
        for (QPushButton *b : parent->findChildren<QPushButton *>())
            if (b->text() == text)
                return b;
        qFatal("no button %s", qPrintable(text));
    }

    // The field that `label` names in the group titled `group`, found as a user finds it.
    static QLineEdit *field(QWidget *dialog, const QString &group, const QString &label)
    {
        for (QLabel *l : dialog->findChildren<QLabel *>())
            if (l->text() == label && l->parentWidget()->property("title") == group && l->buddy())
                return qobject_cast<QLineEdit *>(l->buddy());
        qFatal("no field %s in %s", qPrintable(label), qPrintable(group));
    }

    // What a user finds in `window`, row by row and left to right: each part shown as its text, then
    // what a screen reader calls it, where that differs, and adds (in brackets), or else as its class;
    // "!" marks a part outside its parent's margins or on top of another.
    static QStringList parts(QWidget *window)
    {
        QList<QWidget *> parts;
        for (QWidget *w : window->findChildren<QWidget *>())
            if (w->isVisibleTo(window) && !w->isWindow() && !w->inherits("QGroupBox")) // a group frames parts
                parts << w;
        const auto at = [window](QWidget *w) { return QRect(w->mapTo(window, QPoint()), w->size()); };
        std::stable_sort(parts.begin(), parts.end(), [&](QWidget *a, QWidget *b) {
            return at(a).bottom() < at(b).y() || (at(a).y() <= at(b).bottom() && at(a).x() < at(b).x());
        });
        QStringList seen;
        for (QWidget *w : parts) {
            const QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
            const QString text = w->inherits("QLineEdit") ? "" : w->property("text").toString();
            QStringList says{text, a->text(QAccessible::Name), '(' + a->text(QAccessible::Description) + ')'};
            says = says.filter(QRegularExpression("[^()]")); // the description in brackets, where there is one
            says.removeDuplicates();
            const QWidget *parent = w->parentWidget();
            const QRect room = parent->contentsRect() - parent->layout()->contentsMargins();
            const bool alone = std::none_of(parts.begin(), parts.end(), [&](QWidget *o) {
                return o != w && at(o).intersects(at(w));
            });
            seen << (says.isEmpty() ? w->metaObject()->className() : says.join(" / "))
                    + (room.contains(w->geometry()) && alone ? "" : "!");
        }
        return seen;
    }

    // Runs `act` on the modal dialog that the next step opens: a zero timer fires in the event loop that
    // exec() runs.
    static void whenShown(std::function<void(QDialog *)> act)
    {
        QTimer::singleShot(0, [act] { act(qobject_cast<QDialog *>(QApplication::activeModalWidget())); });
    }

    // The file's values by name, as the program reads them.
    static QStringList saved()
    {
        const AppConfig c = ConfigDialog::loadConfig();
        const QString foo = contents().contains("\nFoo=bar\n") ? "bar" : "";
        return {"Titel=" + c.title, "Intervall=" + QString::number(c.interval),
                "X=" + QString::number(c.windowPos.x()), "EinUrl=" + c.ein.url, "EinMethod=" + c.ein.method,
                "AusUrl=" + c.aus.url, "AusMethod=" + c.aus.method, "Foo=" + foo};
    }

private slots:
    // Offscreen no screen reader listens, so Qt drops what it would be told until its accessibility is
    // active.
    void initTestCase()
    {
        introduceToDesktop();
        QGuiApplicationPrivate::platformIntegration()->accessibility()->setActive(true);
        QAccessible::installUpdateHandler([](QAccessibleEvent *event) {
            const QAccessibleInterface *told = event->accessibleInterface();
            if (event->type() == QAccessible::ObjectShow && told->role() == QAccessible::Notification)
                spoken << told->text(QAccessible::Name) + '|' + told->text(QAccessible::Description);
        });
    }

    // The window and the dialogs as they open.

    void startsAsConfigured_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QPoint>("pos"); // (-1, -1): left to the window system
        QTest::addColumn<int>("pollMs");

        // A saved position is used where the window's top row, "i" to ☰, lies on one screen. The screen is
        // 800 × 600; right of it Qt 6 has a taller one, 1000 × 1000 (screens.json). Qt 5's offscreen
        // platform has one screen only: there the two rows of the taller screen try positions off it.
        const QString q = "Quorvel";
        const QPoint none(-1, -1);
        QTest::newRow("no file") << QString() << q << none << 10000;
        QTest::newRow("interval 1, empty title; top row on, the rest past the bottom")
            << "[Allgemein]\nTitel=\nIntervall=1\n[Fenster]\nX=40\nY=550\n" << "" << QPoint(40, 550) << 1000;
        QTest::newRow("largest interval in ms, escapes; ☰ past the right edge")
            << "[Allgemein]\nTitel=K\\xfc\\x63he\nIntervall=2147483\n[Fenster]\nX=500\nY=100\n"
            << "Küche" << none << 2147483000;
        QTest::newRow("typed in UTF-8; only the margin above i and ☰ on")
            << "[Allgemein]\nTitel=Küche ☰\n[Fenster]\nX=50\nY=585\n" << "Küche ☰" << none << 10000;
        QTest::newRow("on the taller screen")
            << "[Fenster]\nX=1000\nY=700\n" << q << (QT_VERSION_MAJOR > 5 ? QPoint(1000, 700) : none) << 10000;
        QTest::newRow("interval clamped at the end of 32 bits; below the smaller screen")
            << "[Allgemein]\nIntervall=2147483647\n[Fenster]\nX=100\nY=700\n" << q << none << INT_MAX;
        QTest::newRow("beyond 32 bits, X a word: at 0, 0")
            << "[Allgemein]\nIntervall=99999999999\n[Fenster]\nX=links\nY=0\n" << q << QPoint() << 10000;
    }

    // The window as it starts from the file, seen and heard; closing saves the position.
    void startsAsConfigured()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QPoint, pos);
        QFETCH(int, pollMs);
        writeConfig(file.toUtf8());

        Window w;
        QCOMPARE(w.testAttribute(Qt::WA_Moved) ? w.pos() : QPoint(-1, -1), pos);
        w.show();
        QCOMPARE(parts(&w) << w.dot->styleSheet(), QString("i / Über Quorvel|☰ / Konfiguration|●|"
                 "Unbekannt / Zustand: Unbekannt|Ein|Aus|Version 1.0.1|color: gray;").split('|'));
        // Device texts on the status line may be long, and are no markup.
        QVERIFY(w.status->wordWrap() && w.status->textFormat() == Qt::PlainText);
        // A screen reader finds a window (else "?") by its title, then each part once but the dot; the
        // status line as the status bar (!).
        QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w);
        QString told = window->role() == QAccessible::Window ? window->text(QAccessible::Name) : "?";
        for (int i = 0; i < window->childCount(); ++i)
            told += '|' + window->child(i)->text(QAccessible::Name)
                    + (window->child(i)->role() == QAccessible::StatusBar ? "!" : "");
        QCOMPARE(told, title + "|Über Quorvel|Konfiguration|Zustand: Unbekannt|Ein|Aus|Version 1.0.1!");

        // Without an Ein URL nothing is sent; reading never writes, nor creates the file.
        QTRY_COMPARE(w.poll->isActive() ? w.poll->interval() : -1, pollMs);
        QCOMPARE(contents(), file.toUtf8());
        QVERIFY(w.close());
        // Wayland tells no window where it is: there the file keeps what it held.
        if (QGuiApplication::platformName() == "wayland")
            QCOMPARE(contents(), file.toUtf8());
        else
            QCOMPARE(ConfigDialog::loadConfig().windowPos, w.pos());
        // The title kept whole, in UTF-8 as editors write it.
        QVERIFY(!file.contains("Titel=") || contents().contains("\nTitel=" + title.toUtf8() + '\n'));
    }

    // The program as a screen reader names it, where the desktop knows the copy by one id (Wayland's
    // app_id, X11's class). Then both dialogs as a user finds them: the title, with "!" where the dialog is
    // not the window's own (the window system would neither place it over the window nor keep it in
    // front), then its parts. The about dialog names the program whatever the window's title.
    void dialogsAsSeen()
    {
        writeConfig("[Allgemein]\nTitel=Flur\n");
        Window w;
        w.show();
        const bool oneId = QGuiApplication::desktopFileName() == QCoreApplication::applicationName();
        QStringList seen{oneId ? QAccessible::queryAccessibleInterface(qApp)->text(QAccessible::Name) : ""};
        for (const char *open : {"☰", "i"}) {
            whenShown([&](QDialog *d) {
                const bool over = d->windowHandle()->transientParent() == w.windowHandle();
                seen << d->windowTitle() + (over ? "" : "!") << parts(d);
                button(d, seen.last())->click(); // "Abbrechen", "Schließen"
            });
            button(&w, open)->click();
        }
        QCOMPARE(seen, QString("quorvel|Konfiguration|Fenstertitel:|Fenstertitel: / (Quorvel)|"
                               "Abfrageintervall:|Abfrageintervall: / (Sekunden)|Sekunden|Ziel-URL:|Ziel-URL:|Methode:|"
                               "POST / (POST)|Ziel-URL:|Ziel-URL:|Methode:|POST / (POST)|Speichern|Abbrechen|Über|"
                               "Quorvel|QFrame|Version 1.0.1 / Quorvel, Version 1.0.1|Für Tasmota-Steckdosen|"
                               "Gebaut mit Qt %1|© 2026 Quorvel-Team|QFrame|"
                               "Schließen").arg(QT_VERSION_MAJOR).split('|'));
    }

    // The configuration file.

    void dialog_data()
    {
        QTest::addColumn<QString>("file");
        // What keeps a save from the file: a link to one that cannot be replaced, a lock.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("typed"); // label=text|...: typed into the general fields
        QTest::addColumn<QString>("how");
        // name=value|...: what the file then holds that it did not before.
        QTest::addColumn<QString>("stored");

        const QString full = "[Allgemein]\nTitel=Flur\nIntervall=7\n[Fenster]\nX=5\n[SenderEin]\n"
                             "Url=\"http://steckdose.test/ein \"\nMethod=GET\n[SenderAus]\n"
                             "Url=\" http://steckdose.test/aus\"\nMethod=post\n[Extra]\nFoo=bar\n";
        const QString trimmed = "EinUrl=http://steckdose.test/ein|AusUrl=http://steckdose.test/aus";
        const QString normalised = trimmed + "|AusMethod=POST", save = "Speichern", none;
        QTest::newRow("as shown") << full << none << none << save << normalised;
        QTest::newRow("a line it cannot parse") << full + "kaputt\n" << none << none << save << normalised;
        QTest::newRow("a lock left behind") << full << "stale lock" << none << save << normalised;
        QTest::newRow("padded, any other method is GET")
            << "[SenderEin]\nMethod=PUT\n[SenderAus]\nMethod=\" POST\"\n" << none
            << "Fenstertitel:=  Küche ☰ |Abfrageintervall:= 15 " << save
            << "Titel=Küche ☰|Intervall=15|EinMethod=GET|AusMethod=GET";
        QTest::newRow("blank title and interval")
            << none << none << "Fenstertitel:= |Abfrageintervall:= " << save << "Intervall=1";
        QTest::newRow("interval 0")
            << none << none << "Fenstertitel:=Flur|Abfrageintervall:=0" << "Enter" << "Titel=Flur|Intervall=1";
        QTest::newRow("Abbrechen") << full << none << "Fenstertitel:=Anders" << "Abbrechen" << none;
        QTest::newRow("cannot be replaced: stays open")
            << none << "link" << "Fenstertitel:=Anders" << save << "Titel=Anders";
        QTest::newRow("locked by another writer: stays open, a close meanwhile neither waits nor writes")
            << full << "held lock" << "Fenstertitel:=Anders" << save << "Titel=Anders|" + normalised;
    }

    // The dialog shows the file, normalises what it saves and writes only its own keys; only a save
    // writes, and a save that fails leaves nothing behind, also for the program's later reads.
    void dialog()
    {
        QFETCH(QString, file);
        QFETCH(QString, obstacle);
        QFETCH(QString, typed);
        QFETCH(QString, how);
        QFETCH(QString, stored);
        writeConfig(file.toUtf8());
        // A new file is private: only its owner may read and write it.
        const int mode = file.isNull() ? 0x6000 : int(QFile::permissions(configPath()));
        const QStringList before = saved();
        QStringList expected = before;
        for (const QString &change : stored.split('|', Qt::SkipEmptyParts))
            expected.replaceInStrings(QRegularExpression('^' + change.section('=', 0, 0) + "=.*"), change);
        // The link's target has a name that leaves no room for the temporary name that a save gives
        // the new file beside it before it replaces the old one: that last step fails.
        const QString dest = QCoreApplication::applicationDirPath() + '/' + QString(250, 'x');
        QVERIFY(obstacle != "link" || (QFile(dest).open(QFile::Append) && QFile::link(dest, configPath())));
        QLockFile held(configPath() + ".lock");
        QVERIFY(obstacle != "held lock" || held.tryLock());
        // The stale lock names no host, which counts as this one, and a process number that none has.
        QFile stale(configPath() + ".lock");
        QVERIFY(obstacle != "stale lock"
                || (stale.open(QFile::WriteOnly) && stale.write("2147483647\nquorvel\n\n") && stale.flush()));
        const bool unwritable = obstacle == "link" || obstacle == "held lock";

        ConfigDialog d;
        d.show();
        for (const QString &entry : typed.split('|', Qt::SkipEmptyParts))
            field(&d, "Allgemein", entry.section('=', 0, 0))->setText(entry.section('=', 1));
        how == "Enter" ? QTest::keyClick(&d, Qt::Key_Return) : button(&d, how)->click();
        QCOMPARE(d.result(), int(how != "Abbrechen" && !unwritable));
        QCOMPARE(d.isVisible(), unwritable);
        // With the user's input and why, above the buttons.
        const QString why = "Die Konfiguration konnte nicht gespeichert werden: " + configPath();
        const QStringList below = ((unwritable ? why + '|' : "") + "Speichern|Abbrechen").split('|');
        // Laid out before a user could look; a longer wait would only slow down a failure.
        QTRY_COMPARE_WITH_TIMEOUT(parts(&d).mid(13), below, 1000);
        QVERIFY(d.findChild<QLabel *>("saveErrorLabel")->wordWrap()); // a long path within the dialog
        QVERIFY(!unwritable || (contents() == file.toUtf8() && saved() == before));
        const QDeadlineTimer soon(2500);
        QVERIFY(obstacle != "held lock" || (Window().close() && !soon.hasExpired() && saved() == before));
        QVERIFY(obstacle != "link" || (QFile::remove(configPath()) && QFile::remove(dest)));
        held.unlock();
        if (unwritable) // the way is clear again: the input is saved
            button(&d, "Speichern")->click();
        QCOMPARE(int(QFile::permissions(configPath()) & 0x7077), mode & 0x7077);
        QCOMPARE(saved(), expected);
    }

    // The device: status queries and switch requests.

    void outcome_data()
    {
        QTest::addColumn<QByteArray>("einUrl");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QString>("state"); // the word and the colour of the dot
        QTest::addColumn<QString>("line"); // whole; a "*" at its end stands for the network layer's text

        const QByteArray url = "http://steckdose.test/on";
        const QString on = "EIN color: #2ecc40;", off = "AUS color: #e74c3c;", ready = "Bereit.";
        const QString gray = "Unbekannt color: gray;", failed = "Status-Abfrage fehlgeschlagen: ";
        const QString tooLarge = failed + "Antwort zu groß (mehr als 1 MiB)", unsent = "Version 1.0.1";
        const auto body = [](const QByteArray &b) { return Answer{200, b}; };
        QTest::newRow("only scheme and host")
            << QByteArray("http://a:pw@steckdose.test:8080/cm?x=1") << Answer() << on << ready;
        QTest::newRow("IPv6 host, spaces")
            << QByteArray("\" http://[2001:db8::7]:8080/x \"") << Answer() << on << ready;
        QTest::newRow("no host: nothing sent") << QByteArray("192.0.2.5/cm") << Answer() << gray << unsent;
        QTest::newRow("oFf") << url << body(power("oFf")) << off << ready;
        QTest::newRow("several MiB") << url << body(QByteArray(4 << 20, '[')) << gray << tooLarge;
        QTest::newRow("404 says ON") << url << Answer{404} << gray << failed + "*";
        QTest::newRow("stall")
            << url << Answer{200, {}, 0, 1} << gray << failed + "Keine Antwort innerhalb von 15 Sekunden";
        QTest::newRow("stream without end") << url << Answer{200, {}, 0, 1 << 16} << gray << tooLarge;
    }

    void outcome()
    {
        QFETCH(QByteArray, einUrl);
        QFETCH(Answer, answer);
        QFETCH(QString, state);
        QFETCH(QString, line);
        writeConfig("[Allgemein]\nIntervall=60\n[SenderEin]\nUrl=" + einUrl);
        FakeDevice device;
        device.answer = [answer](const QByteArray &) { return answer; };

        Window w;
        // Every answer is then a new state, shown in its own colour.
        w.word->setText("?");
        auto *manager = w.findChild<QNetworkAccessManager *>();
        // The program's own limit, shortened here for a stall.
        QCOMPARE(manager->transferTimeout(), 15000);
        manager->setTransferTimeout(answer.trickle == 1 ? 400 : 15000);
        // Handled within seconds: a stream without end is cut as it comes.
        QTRY_VERIFY(w.poll->isActive());
        QCOMPARE(asGiven(w.status->text(), line), line);
        QCOMPARE(w.word->text() + ' ' + w.dot->styleSheet(), state);
        // A GET of the scheme and host, nothing else.
        const QByteArray host = einUrl.contains("db8") ? "[2001:db8::7]" : "steckdose.test";
        const QByteArray asked = "GET http://" + host + "/cm?cmnd=Power HTTP/1.1";
        QCOMPARE(device.requests.size(), int(line != "Version 1.0.1"));
        QCOMPARE(device.requests.value(0).split('\r')[0], device.requests.isEmpty() ? "" : asked);
        // Every reply is handed back for deletion, whatever the outcome.
        QTRY_VERIFY(manager->findChildren<QNetworkReply *>().isEmpty());
    }

    // Each poll reads the file again, whether the dialog saved it or a hand changed it; the window
    // keeps polling behind the modal dialog.
    void followsTheFile()
    {
        writeConfig("[Allgemein]\nIntervall=1\n[SenderEin]\nUrl=http://steckdose.test/on\n");
        FakeDevice device;
        device.answer = [](const QByteArray &) { return Answer{200, power("ON"), 100}; };
        Window w;
        w.show(); // polished: a restyle of the dot is then an event
        whenShown([&](QDialog *d) {
            const bool polled = QTest::qWaitFor([&] { return w.word->text() == "EIN"; }, 5000);
            field(d, "Allgemein", "Fenstertitel:")->setText("Küche ☰");
            field(d, "Ein", "Ziel-URL:")->setText("http://kueche.test/ein");
            button(d, "Speichern")->click();
            QVERIFY(polled);
        });
        button(&w, "☰")->click();
        QCOMPARE(w.windowTitle() + '|' + w.status->text(), "Küche ☰|Konfiguration gespeichert.");
        QVERIFY(!w.poll->isActive());
        QCOMPARE(heard(), QStringList("Zustand: EIN|"));
        // Asked anew, from the saved file; the same state: nothing to hear, nor to see anew.
        w.dot->installEventFilter(&w);
        QTRY_VERIFY(w.poll->isActive());
        QVERIFY(device.requests[1].startsWith("GET http://kueche.test/cm?cmnd=Power "));
        QCOMPARE(heard(), QStringList());
        QCOMPARE(w.restyles, 0);
        writeConfig("[Allgemein]\nIntervall=3\n");
        QTRY_COMPARE(w.poll->interval(), 3000);

        const QByteArray known = "[SenderEin]\nUrl=http://steckdose.test/on\n";
        writeConfig(known);
        button(&w, "Ein")->click();
        // No status query while the switch is on its way.
        QVERIFY(!w.poll->isActive());
        QTRY_COMPARE(w.status->text(), "Erfolgreich gesendet. HTTP-Status: 200");
        // Before the state is heard: only what became of this press, then the state.
        button(&w, "Aus")->click();
        QTRY_COMPARE(w.word->text(), "EIN");
        const QString noUrl = "Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen.|";
        QCOMPARE(heard(), QStringList({"Sende…|", noUrl, "Zustand: EIN|"}));
        QVERIFY(w.close());
        QCOMPARE(contents(), QString("[Fenster]\nX=%1\nY=%2\n\n").arg(w.x()).arg(w.y()).toUtf8() + known);
    }

    void request_data()
    {
        QTest::addColumn<QByteArray>("target"); // the file's SenderAus lines
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<QByteArray>("sent"); // empty: nothing may be sent
        QTest::addColumn<QString>("line"); // whole; a "*" at its end stands for the network layer's text

        const QByteArray aus = "Url=http://steckdose.test/aus\n", post = "POST http://steckdose.test/aus";
        const QString failed = "Fehler beim Senden: ", ok = "Erfolgreich gesendet. HTTP-Status: ";
        const QString invalid = "Fehler: Ungültige URL (Schema fehlt?).";
        const QByteArray none;
        QTest::newRow("no method, 302 not followed")
            << aus << Answer{302, {}, 0, 0, "Found\r\nLocation: http://a.test/"} << post << ok + "302";
        QTest::newRow("space before POST, 500, no password shown")
            << QByteArray("Url=http://admin:geheim@steckdose.test/aus\nMethod=\" POST\"") << Answer{500}
            << QByteArray("GET http://steckdose.test/aus") << failed + "*";
        QTest::newRow("used whole, credentials when asked")
            << QByteArray("Url=\" http://admin:geheim@steckdose.test:8080/cm?cmnd=Power%20Off&x=1 \"\n"
                          "Method=post")
            << Answer() << QByteArray("POST http://steckdose.test:8080/cm?cmnd=Power%20Off&x=1") << ok + "200";
        QTest::newRow("stall")
            << aus << Answer{200, {}, 0, 1} << post << failed + "Keine Antwort innerhalb von 15 Sekunden";
        QTest::newRow("no URL") << QByteArray("Url=\"   \"") << Answer() << none
                                << "Fehler: Keine URL konfiguriert. Bitte erst ☰ öffnen.";
        QTest::newRow("no scheme") << QByteArray("Url=192.0.2.5/relay/0") << Answer() << none << invalid;
        QTest::newRow("invalid") << QByteArray("Url=http://[2001:db8::7/x") << Answer() << none << invalid;
    }

    // The buttons rest while a switch is on its way; the first status query goes out and is answered
    // meanwhile, and each reply is handled as what it is. A success is followed by a status query
    // 600 ms later, a failure by the next poll an interval later; a target that cannot be used
    // changes nothing.
    void request()
    {
        QFETCH(QByteArray, target);
        QFETCH(Answer, answer);
        QFETCH(QByteArray, sent);
        QFETCH(QString, line);
        writeConfig("[SenderEin]\nUrl=http://steckdose.test/ein\n[SenderAus]\n" + target);
        FakeDevice device;
        int queries = 0;
        device.answer = [&](const QByteArray &r) {
            if (r.contains("/cm?cmnd=Power HTTP")) // on until the switch
                return Answer{200, power(queries++ ? "OFF" : "ON"), 100};
            // A challenge, with a header after the reason, until admin:geheim comes.
            if (r.contains(":8080") && !r.toLower().contains("\nauthorization: basic ywrtaw46z2vozwlt\r\n"))
                return Answer{401, {}, 0, 0, "Unauthorized\r\nWWW-Authenticate: Basic realm=\"plug\""};
            // The switch's answer says ON: it must not be read as a state.
            return Answer{answer.status, answer.body, 600, answer.trickle, answer.reason};
        };
        Window w;
        w.findChild<QNetworkAccessManager *>()->setTransferTimeout(900);
        QPushButton *ein = button(&w, "Ein"), *aus = button(&w, "Aus");

        // Pressed before the first status query, 200 ms after start.
        QTest::keyClick(aus, Qt::Key_Space);
        const bool refused = sent.isEmpty(), failed = !line.startsWith("Erfolgreich");
        QCOMPARE(w.status->text(), refused ? line : "Sende…");
        QCOMPARE(heard(), QStringList(w.status->text() + '|'));
        QCOMPARE(ein->isEnabled() + aus->isEnabled(), refused ? 2 : 0);
        QTRY_COMPARE(w.word->text(), "EIN");
        // The line speaks of the switch until its answer.
        QCOMPARE(w.status->text(), refused ? "Bereit." : "Sende…");
        w.poll->stop();
        QTRY_COMPARE(refused ? line : asGiven(w.status->text(), line), line);
        // A failure arms the poll, stopped above; a success asks for the state 600 ms later.
        QCOMPARE(w.poll->isActive(), failed && !refused);
        QVERIFY(ein->isEnabled() && aus->isEnabled() && !w.status->text().contains("geheim"));
        const int challenged = sent.contains(":8080");
        QCOMPARE(device.requests.size(), refused ? 1 : challenged + 2);
        const QByteArray switched = refused ? QByteArray() : device.requests[challenged];
        QCOMPARE(switched.left(switched.indexOf(" HTTP/")), sent);
        // Header names in any case.
        const QByteArray head = switched.toLower();
        const bool form = head.contains("\ncontent-type: text/html; charset=utf-8\r\n");
        QCOMPARE(form && head.contains("\ncontent-length: 0\r\n"), sent.startsWith("POST"));
        // Heard once: the result with the state it led to, not the one the switch's answer names.
        QTRY_COMPARE(spoken.size(), 1 + !refused);
        const QString result = failed ? w.status->text() + '|' : line + "|Zustand: AUS";
        QCOMPARE(heard(), QStringList("Zustand: EIN|") + (refused ? QStringList() : QStringList(result)));
        // Later polls are heard only where they find another state: AUS, where no switch told of it.
        const int asked = device.requests.size();
        w.poll->start(0);
        QTRY_VERIFY(device.requests.size() > asked && w.poll->isActive());
        QCOMPARE(heard(), failed ? QStringList("Zustand: AUS|") : QStringList());
        // What is heard of a new press carries nothing of the last.
        aus->click();
        QCOMPARE(heard(), QStringList((refused ? line : "Sende…") + '|'));
    }
};

QTEST_MAIN(TestQuorvel)
#include "tst_quorvel.moc"
