#pragma once

#include "ui/account/app_picker_dialog.h"
#include "ui/account/desktop_apps.h"
#include "ui/account/settings_form.h"

#include <QHash>
#include <QPointer>

#include <optional>

class QVBoxLayout;
class VpnConnection;

// "分应用代理": the applications whose traffic bypasses the tunnel, one row each with its icon,
// name and a remove button, and the button that opens the application picker. The engine keeps
// the list (program paths); this section shows it by the desktop entries' names and icons. A row
// whose entry is not let out says so and why: refused or missing as its file stands now, or left
// out by the rules in force while the kill switch holds.
// Threading: the desktop entries are read, and every program judged, off the window's thread
// (judging may wait on a directory service of users); the rows show the answers when they come,
// and the picker opens once the entries are read.
class SplitTunnelSection : public SettingsForm::Section {
    Q_OBJECT
public:
    SplitTunnelSection(VpnConnection& connection, QStringList applicationDirectories, QWidget* parent = nullptr,
                       DesktopApps::RefusalCheck refusalOf = ExemptedProgram::refusalAsItStands);

    // The names shown, in list order.
    QStringList shownNames() const;
    // What each row says of its entry not being let out, in list order; empty for a row that
    // says nothing.
    QStringList shownRefusals() const;
    // Opens the picker, or asks for it to open once the desktop entries are read.
    void openPicker();
    AppPickerDialog* picker() const { return m_picker; }

private:
    void scheduleRefresh();
    void refresh();
    void readInstalledApps();
    void judgeListed();
    // Why the row of the entry says it is not let out; empty when it does not.
    QString refusalShown(const QString& path) const;

    VpnConnection& m_connection;
    const QStringList m_directories;
    const DesktopApps::RefusalCheck m_refusalOf;
    std::optional<QList<DesktopApp>> m_installed;
    bool m_pickerAsked = false;
    // The listed entries as last judged, and which judgement that was: an older answer that comes
    // late never replaces a newer one.
    QHash<QString, ExemptedProgram::Refusal> m_refusals;
    quint64 m_judgementsAsked = 0;
    quint64 m_judgementShown = 0;
    QWidget* m_rows = nullptr;
    QVBoxLayout* m_rowsLayout;
    bool m_refreshQueued = false;
    QPointer<AppPickerDialog> m_picker;
};
