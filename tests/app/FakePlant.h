/*
 * Runs an httplib server on its own thread, bound to a free loopback port, and sends every GET and
 * POST to answer. answer records the call as "Method:arg", calls the arrival hook, then picks the
 * reply: a method script, a built-in default per method, or the general script for the
 * registration barcode method. Tests set scripts on the test thread while the server thread reads
 * them, so one mutex guards the scripts and the call log. PostTyped queues key presses that the
 * window receives only when its event loop runs again.
 */
#pragma once
// A plant server of the tests' own, scriptable per call (slow, huge, malformed or failing answers, a
// closed connection), and keys typed into the window while it waits for the server.

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QMap>
#include <QStringList>
#include <QWidget>

#include <httplib.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// One answer of the fake server.
struct Answer {
    // With status 200, an empty body and closeEarly false, answer counts a method script's result
    // as unscripted and fills in the default reply.
    int status = 200;
    QByteArray body;
    int delayMs = 0;
    bool closeEarly = false; // headers sent, then the connection ends without the body
};

// Wraps the values as compact JSON of the form {"result":[...]}, the shape every default reply
// uses.
inline QByteArray Result(const QJsonArray &values)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("result"), values}}).toJson(QJsonDocument::Compact);
}

// A plant server of the test's own: it logs every worker in, offers every menu entry, and answers
// the registration screen's barcode method with what the test scripts. Every call is recorded as
// "Method:first argument".
class FakePlant
{
public:
    using Script = std::function<Answer(const QString &barcode)>;
    // The answer of one method, given its first argument (empty Answer body: the default answer).
    using Arrival = std::function<void(const QString &method, const QString &arg)>;

    // The constructor stores the port that bind_to_any_port chose. It then waits until the server
    // runs, so a test's first request cannot arrive before the listener is up.
    FakePlant()
    {
        auto handler = [this](const httplib::Request &req, httplib::Response &res) { answer(req, res); };
        http.Get(".*", handler);
        http.Post(".*", handler);
        http.set_keep_alive_timeout(2);
        port = http.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { http.listen_after_bind(); });
        while (!http.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop must come before join, because listen_after_bind returns only once the server is
    // stopped.
    ~FakePlant()
    {
        http.stop();
        thread.join();
    }

    void SetScript(Script s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        script = std::move(s);
    }
    void SetMethodScript(const QString &method, Script s)
    {
        std::lock_guard<std::mutex> lock(mutex);
        methodScripts[method] = std::move(s);
    }
    void SetArrival(Arrival a)
    {
        std::lock_guard<std::mutex> lock(mutex);
        arrival = std::move(a);
    }
    // Returns a copy taken under the lock, so the caller can iterate while the server thread keeps
    // appending.
    QStringList Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // The prefix includes the colon, so "Livrare" does not match "Livrare_SetNrDispLivrare2".
    // "InregProdFinit_PrelucreazaCodBare:C1" yields "C1".
    QStringList CallsOf(const QString &method)
    {
        QStringList out;
        for (const QString &c : Calls())
            if (c.startsWith(method + QLatin1Char(':')))
                out << c.mid(method.size() + 1);
        return out;
    }
    void ClearCalls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.clear();
    }

    int port = 0;
    // Atomic because the test thread sets it while the server thread reads it in answer.
    std::atomic<bool> failReset{false};

private:
    void answer(const httplib::Request &req, httplib::Response &res)
    {
        const QString path = QString::fromStdString(req.path);
        // These paths get "Linux" at once and are neither recorded nor scripted.
        if (path.contains(QLatin1String("DSAdmin"))) {
            res.set_content(Result({QStringLiteral("Linux")}).toStdString(), "application/json");
            return;
        }
        // The second-to-last '/' section, with quotes removed: "/a/\"Foo\"/" splits into "", "a",
        // "\"Foo\"" and "", so the method is Foo.
        const QString method = path.section(QLatin1Char('/'), -2, -2).remove(QLatin1Char('"'));
        const QJsonArray params = QJsonDocument::fromJson(QByteArray::fromStdString(req.body))
                                      .object()
                                      .value(QLatin1String("_parameters"))
                                      .toArray();
        // Empty when the body is not JSON or has no parameters. The call is then recorded as
        // "Method:".
        const QString arg = params.isEmpty() ? QString() : params.at(0).toVariant().toString();
        Script s, m;
        Arrival a;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls << method + QLatin1Char(':') + arg;
            s = script;
            a = arrival;
            m = methodScripts.value(method);
        }
        if (a)
            a(method, arg);
        Answer out;
        // A method script comes first. The general script is used only for
        // InregProdFinit_PrelucreazaCodBare, and only when no method script gave a scripted
        // answer.
        if (m)
            out = m(arg);
        // A method's script may only delay its usual answer.
        const bool scripted = !out.body.isEmpty() || out.status != 200 || out.closeEarly;
        // The empty statement keeps the script's answer as is. Answer{delayMs=300}, for example,
        // is not scripted: it gets the default reply after 300 ms.
        if (scripted)
            ;
        else if (method == QLatin1String("LoginCVVelkan"))
            out.body = Result({true});
        else if (method == QLatin1String("ListaCodConfigPardix") ||
                 method == QLatin1String("ListaDenConfigPardix"))
            out.body = Result({QString()});
        else if (method == QLatin1String("OptiuniPardix"))
            out.body = Result({QStringLiteral("1,4,5,6,7,8,9")});
        else if (method == QLatin1String("InregProdFinit_Reseteaza") && failReset)
            out.status = 500;
        else if (method == QLatin1String("InregProdFinit_Reseteaza"))
            out.body = Result({QStringLiteral("2026-01-01 00:00:00.0")});
        else if (method == QLatin1String("Livrare_SetNrDispLivrare2"))
            out.body = Result({QStringLiteral("TR-1"), QStringLiteral("PF-1"), true, true});
        else if (method == QLatin1String("Livrare_PrelucreazaCodBare"))
            out.body = Result({QStringLiteral("PF-1"), QStringLiteral("Livrarea este finalizată"), 2, true,
                               QStringLiteral("2026-01-01 00:00:00.0")});
        else if (method == QLatin1String("PachetMobile_StergeLista"))
            out.body = Result({QStringLiteral("2026-01-01 00:00:00.0")});
        else if (method == QLatin1String("PachetMobile_PrelucreazaCodBare2"))
            out.body = Result({1, QString(), arg, QStringLiteral("Adăugat: ") + arg, 0,
                               QStringLiteral("2026-01-01 00:00:00.0")});
        else if (method == QLatin1String("LocatiiTocCcv_PrelucreazaCodBare"))
            out.body = Result({arg, QStringLiteral("Locații: ") + arg, 0, true});
        else if (method == QLatin1String("GestRest_PrelucreazaCodBare") ||
                 method == QLatin1String("InregProdFinit_SeteazaLocatiePrestabilita") ||
                 method == QLatin1String("InregProdFinit_PrelucreazaCodBareRame"))
            out.body = Result({QStringLiteral("OK ") + arg, 0, QStringLiteral("2026-01-01 00:00:00.0")});
        else if (method == QLatin1String("InregProdFinit_PrelucreazaCodBare") && s)
            out = s(arg);
        else if (method == QLatin1String("InregProdFinit_PrelucreazaCodBare"))
            out.body = Result({QStringLiteral("OK ") + arg, 0, QStringLiteral("2026-01-01 00:00:00.0")});
        else
            out.body = Result({});
        // The sleep blocks this request's handler on the server thread, which the client sees as a
        // slow server.
        if (out.delayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(out.delayMs));
        res.status = out.status;
        // The content provider declares body.size()+100 bytes, then returns false on its first
        // call. The client gets headers and a length, and then the connection ends.
        if (out.closeEarly) {
            const std::string body = out.body.toStdString();
            res.set_content_provider(body.size() + 100, "application/json",
                                     [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        }
        res.set_content(out.body.toStdString(), "application/json");
    }

    httplib::Server http;
    std::thread thread;
    std::mutex mutex;
    Script script;
    Arrival arrival;
    QMap<QString, Script> methodScripts;
    QStringList calls;
};

// Builds the three-value reply of the registration barcode method: message, colour, and a
// timestamp string.
inline Answer Registered(const QString &message, int colour = 0, int delayMs = 0)
{
    Answer a;
    a.body = Result({message, colour, QStringLiteral("2026-01-01 00:00:00.0")});
    a.delayMs = delayMs;
    return a;
}

// Keys a worker types while the window waits for the server: they queue up in the window system
// and reach the barcode field once the call returns.
inline void PostTyped(QWidget *field, const QString &text, bool enter = true)
{
    // Each character is posted as a KeyPress with key code 0 and its text. Posted events wait in
    // the queue and arrive in order when the event loop next runs.
    for (const QChar c : text)
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
    // Return carries no text, so it only ends the typed code.
    if (enter)
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
}
