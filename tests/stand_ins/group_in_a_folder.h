#pragma once

#include "program_exemption.h"

#include <QDir>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <string>

// Our control group laid out in a folder of the test's own as the hierarchy lays it out: the
// folder is the mount point, the group a folder below it with one folder per sub-group, and the
// state's file of origins beside them. A process moved into a group is only written into its
// "cgroup.procs" there: no process leaves its group, and no right is needed.
class GroupInAFolder {
public:
    // Made for the programs, as pfctl makes it when their rules load.
    explicit GroupInAFolder(const QList<ProgramExemption::Program>& programs)
    {
        m_group.mountPoint = m_folder.path();
        m_group.directory = m_folder.filePath(QStringLiteral("velmorand-split-test"));
        m_group.nftPath = QStringLiteral("velmorand-split-test");
        m_group.level = 1;
        m_group.originsFile = m_folder.filePath(QStringLiteral("state/exempted-origins"));
        if (!m_folder.isValid())
            m_problem = m_folder.errorString();
        else if (!QDir().mkdir(m_folder.filePath(QStringLiteral("state"))))
            m_problem = QStringLiteral("cannot make the state's folder");
        else
            ProgramExemption::create(m_group, programs, &m_problem);
    }

    // Empty when the group is made; else what stands in the way.
    std::string problem() const { return m_problem.toStdString(); }
    const ProgramExemption::Group& group() const { return m_group; }

private:
    QTemporaryDir m_folder;
    ProgramExemption::Group m_group;
    QString m_problem;
};
