#include "app/FatalFailures.h"

#include <QString>
#include <QThreadPool>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>

namespace kv::app {
namespace {

QtMessageHandler previousHandler = nullptr;

void SayOnStandardError(const std::string& text) {
  std::fputs((std::string(platform::kApplicationTitle) + ": " + text + "\n").c_str(), stderr);
  std::fflush(stderr);
}

// What Qt says when the system refuses it a thread, on Linux and on Windows.
bool SaysThreadFailed(const QString& message) {
  return message.startsWith(QStringLiteral("QThread::start: Thread creation error")) ||
         message.startsWith(QStringLiteral("QThread::start: Failed to create thread"));
}

void OnToolkitMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (SaysThreadFailed(message)) {
    SayOnStandardError("cannot go on: the window toolkit could not start a thread (" +
                       message.toStdString() +
                       "); this user may have as many processes and threads running as the "
                       "system allows");
    // Nothing is saved: files the program writes are always replaced whole.
    std::_Exit(EXIT_FAILURE);
  }
  if (previousHandler != nullptr) previousHandler(type, context, message);
}

}  // namespace

int CannotGoOn(const std::string& why, platform::MessageBoxService* boxes) {
  const std::string text = "Kelvaro cannot go on: " + why;
  SayOnStandardError(text);
  if (boxes != nullptr) {
    boxes->Show(text, platform::kApplicationTitle, platform::MessageIcon::Critical);
  }
  return EXIT_FAILURE;
}

void EndWhenToolkitThreadsFail() { previousHandler = qInstallMessageHandler(OnToolkitMessage); }

void KeepToolkitThreads() { QThreadPool::globalInstance()->setExpiryTimeout(-1); }

}  // namespace kv::app
