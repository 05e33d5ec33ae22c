// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/gui/host_lookup.h"

#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>
#include <algorithm>

namespace {

// The pointer tells that the dialog is busy, not frozen.
class WaitCursor {
 public:
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

bool HostNameResolves(const QString& name) {
  const WaitCursor busy;
  QEventLoop loop;
  bool answered = false;
  bool found = false;
  // The loop is the context: an answer after it is gone goes nowhere.
  const int lookup = QHostInfo::lookupHost(name, &loop, [&](const QHostInfo& info) {
    const QList<QHostAddress> addresses = info.addresses();
    found = std::any_of(addresses.begin(), addresses.end(), [](const QHostAddress& address) {
      return address.protocol() == QAbstractSocket::IPv4Protocol;
    });
    answered = true;
    loop.quit();
  });
  QTimer::singleShot(kHostLookupBound, &loop, &QEventLoop::quit);
  if (!answered) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!answered) QHostInfo::abortHostLookup(lookup);
  return found;
}
