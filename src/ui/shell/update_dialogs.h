#pragma once

#include "app/update_prompts.h"

class AppEvents;

// The updater's alerts (message boxes modal to the whole application, the first button the
// default; where dismissal is refused, Escape and the close button do nothing; never left
// minimized) and its download window, which blocks nothing.
class UpdateDialogs final : public UpdatePrompts {
public:
    // The download window follows the download's posts on `notifier`.
    explicit UpdateDialogs(AppEvents& notifier)
        : m_notifier(notifier)
    {
    }

    QCoro::Task<int> alert(QString message, QString informativeText, QStringList buttons, Dismissal dismissal) override;
    std::function<void()> openDownloadWindow(const QString& version, std::function<void()> onCancel,
                                             std::function<void()> onInstall) override;

private:
    AppEvents& m_notifier;
};
