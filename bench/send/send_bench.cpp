// Sending, measured against msmtp on the same local SMTP server (tests/servers) in the same run.
//
//   send_bench bulk [N] [ROUNDS]   a bulk send to an N-entry book (default 200) of ~10 KB mails,
//                                  from the click on "送信" to "送信完了です。", against msmtp
//                                  sending the same N mails, ready-made, one process per mail
//   send_bench big [MB] [ROUNDS]   one mail with an MB-megabyte attachment (default 20): time
//                                  against msmtp on the same mail, and the program's peak resident
//                                  memory growth during the send
//   send_bench list [N] [ROUNDS]   "アドレス帳" on an N-entry book (default 5000), filled list,
//                                  against `cat` of the same file
// Each figure is the best of ROUNDS (default 3).
#include "../common/BenchSupport.h"
#include "MailServers.h"
#include "addressbook/AddressBookFile.h"
#include "app/AccountSettings.h"
#include "app/Forms.h"
#include "app/MainForm.h"
#include "send/WriteForm.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

struct Folder
{
    QTemporaryDir dir;
    Folder()
    {
        for (const char *sub : {"★MailData", "添付フォルダ", "Sound"})
            QDir(dir.path()).mkdir(QString::fromUtf8(sub));
        qputenv("WANDERPUP_HOME", QFile::encodeName(dir.path()));
    }
    QString file(const QString &relative) const { return dir.path() + u'/' + relative; }
};

void useServer(const Folder &folder, quint16 port)
{
    QFile petpost(folder.file(QStringLiteral("petpost.ini")));
    petpost.open(QIODevice::WriteOnly);
    petpost.write(
        QStringLiteral("SMTP=smtp+plain://127.0.0.1:%1\r\nPOP3=\r\nMAIL=hanako@example.test\r\nAPOP=0\r\n").arg(port).toLatin1());
    petpost.close();
    AccountSettings::instance() = AccountSettings();
    Petpost::load(petpost.fileName(), AccountSettings::instance());
}

// About 10 KB of Japanese text once it goes out as ISO-2022-JP.
QString body()
{
    QString text;
    while (text.size() < 4200)
        text +=
            QStringLiteral("お世話になっております。来週の打ち合わせの件でご連絡いたしました。資料を添付します。\n");
    return text;
}

// msmtp, one process per mail, reading the mail from `mailFile`.
bool msmtp(quint16 port, const QString &mailFile, const QString &to)
{
    QProcess p;
    p.setStandardInputFile(mailFile);
    p.start(QStringLiteral("msmtp"),
            {QStringLiteral("--file=/dev/null"), QStringLiteral("--host=127.0.0.1"),
             QStringLiteral("--port=%1").arg(port), QStringLiteral("--auth=off"), QStringLiteral("--tls=off"),
             QStringLiteral("--from=hanako@example.test"), QStringLiteral("--"), to});
    return p.waitForFinished(600000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Seconds for msmtp to send `mail` `count` times to taro, or -1; the mailbox is left empty.
double msmtpSeconds(MailServers &servers, const Folder &folder, const QByteArray &mail, int count)
{
    const QString file = folder.file(QStringLiteral("mail.eml"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write(mail);
    out.close();
    servers.clearMails(QStringLiteral("taro"));
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i)
        if (!msmtp(servers.smtpPlainPort(), file, QStringLiteral("taro@example.test"))) {
            std::fprintf(stderr, "msmtp failed\n");
            return -1;
        }
    const double seconds = clock.nsecsElapsed() / 1e9;
    servers.clearMails(QStringLiteral("taro"));
    return seconds;
}

double clickSend(WriteForm *w)
{
    QElapsedTimer clock;
    clock.start();
    w->Command1->click();
    return clock.nsecsElapsed() / 1e9;
}

int bulk(MailServers &servers, int n, int rounds)
{
    double program = 1e9, peer = 1e9;
    qint64 mailSize = 0;
    for (int round = 0; round < rounds; ++round) {
        Folder folder;
        useServer(folder, servers.smtpPlainPort());
        {
            QFile file(AddressBook::BookFile());
            file.open(QIODevice::WriteOnly);
            for (int i = 1; i <= n; ++i)
                file.write(
                    AddressRecord::make(QStringLiteral("名前%1").arg(i), QStringLiteral("taro@example.test")).bytes());
        }
        servers.clearMails(QStringLiteral("taro"));
        Forms::mainForm(); // its clock box dates the sent mails
        WriteForm *w = Forms::writeForm();
        w->Command4->click();
        w->Option[2]->click();
        w->ToText->setPlainText(QStringLiteral("皆様"));
        w->SubjectText->setText(QStringLiteral("打ち合わせ資料"));
        w->BodyText->setPlainText(body());
        const double s = clickSend(w);
        const QList<QByteArray> mails = servers.mails(QStringLiteral("taro"));
        if (mails.size() != n) {
            std::fprintf(stderr, "only %lld of %d mails arrived\n", qlonglong(mails.size()), n);
            return 1;
        }
        program = std::min(program, s);
        mailSize = mails[0].size();

        // The same mails, ready-made, through msmtp.
        const double m = msmtpSeconds(servers, folder, mails[0], n);
        if (m < 0)
            return 1;
        peer = std::min(peer, m);
        Forms::destroyAll();
    }
    std::printf("bulk send of %d mails of %lld bytes: program %.3f s, msmtp %.3f s, ratio %.2f\n", n,
                qlonglong(mailSize), program, peer, program / peer);
    return 0;
}

int big(MailServers &servers, int megabytes, int rounds)
{
    double program = 1e9, peer = 1e9;
    long growthKb = 0;
    qint64 mailSize = 0;
    const qint64 bytes = qint64(megabytes) * 1024 * 1024;
    for (int round = 0; round < rounds; ++round) {
        Folder folder;
        useServer(folder, servers.smtpPlainPort());
        const QString attachment = folder.file(QStringLiteral("添付フォルダ/資料.bin"));
        {
            QFile f(attachment);
            f.open(QIODevice::WriteOnly);
            QByteArray chunk(1024 * 1024, '\0');
            for (int i = 0; i < megabytes; ++i) {
                QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(chunk.data()), chunk.size() / 4);
                f.write(chunk);
            }
        }
        servers.clearMails(QStringLiteral("taro"));
        Forms::mainForm(); // its clock box dates the sent mail
        WriteForm *w = Forms::writeForm();
        w->ToText->setPlainText(QStringLiteral("taro@example.test"));
        w->SubjectText->setText(QStringLiteral("大きな資料"));
        w->BodyText->setPlainText(QStringLiteral("資料を送ります。"));
        w->AttachText->setText(attachment);
        bench::resetPeak();
        const long before = bench::statusKb("VmRSS:");
        const double s = clickSend(w);
        const long peak = bench::statusKb("VmHWM:");
        const QList<QByteArray> mails = servers.mails(QStringLiteral("taro"));
        if (mails.size() != 1) {
            std::fprintf(stderr, "the mail did not arrive\n");
            return 1;
        }
        program = std::min(program, s);
        growthKb = round == 0 ? peak - before : std::min(growthKb, peak - before);
        mailSize = mails[0].size();

        const double m = msmtpSeconds(servers, folder, mails[0], 1);
        if (m < 0)
            return 1;
        peer = std::min(peer, m);
        Forms::destroyAll();
    }
    std::printf("one mail with a %d MB attachment (%lld bytes sent): program %.3f s, msmtp %.3f s, ratio %.2f\n",
                megabytes, qlonglong(mailSize), program, peer, program / peer);
    std::printf("peak resident memory growth during the send: %.1f MB, %.2f x the attachment\n", growthKb / 1024.0,
                growthKb * 1024.0 / double(bytes));
    return 0;
}

int list(int n, int rounds)
{
    Folder folder;
    {
        QFile file(AddressBook::BookFile());
        file.open(QIODevice::WriteOnly);
        for (int i = 1; i <= n; ++i)
            file.write(
                AddressRecord::make(QStringLiteral("山田太郎%1").arg(i), QStringLiteral("user%1@example.jp").arg(i))
                    .bytes());
    }
    const QString book = AddressBook::BookFile();
    double program = 1e9, cat = 1e9;
    for (int round = 0; round < rounds; ++round) {
        WriteForm *w = Forms::writeForm();
        w->show();
        QApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        w->Command4->click();
        w->List1->repaint(); // the filled list, painted
        program = std::min(program, clock.nsecsElapsed() / 1e9);
        if (w->List1->count() != n) {
            std::fprintf(stderr, "the list holds %d names\n", w->List1->count());
            return 1;
        }
        Forms::destroyAll();

        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        p.start(QStringLiteral("cat"), {book});
        p.waitForFinished();
        cat = std::min(cat, clock.nsecsElapsed() / 1e9);
    }
    std::printf("address list of %d entries (%lld bytes): program %.1f ms, cat %.1f ms\n", n,
                qlonglong(QFileInfo(book).size()), program * 1e3, cat * 1e3);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("bulk");
    const int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 3;
    if (mode == "list")
        return list(argc > 2 ? atoi(argv[2]) : 5000, rounds);

    MailServers servers;
    if (!servers.ok()) {
        std::fprintf(stderr, "%s\n", qPrintable(servers.error()));
        return 1;
    }
    if (mode == "big")
        return big(servers, argc > 2 ? atoi(argv[2]) : 20, rounds);
    return bulk(servers, argc > 2 ? atoi(argv[2]) : 200, rounds);
}
