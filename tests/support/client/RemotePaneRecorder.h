// What the remote pane and the delete show, recorded: the rows, the selection, the log.
#pragma once

#include <QColor>
#include <QStringList>

#include <vector>

#include "work/NamePrompt.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace clienttest {

// What the pane shows, and the log's lines.
struct TViewRecorder final : IRemotePaneView, INamePrompt, IStatusLogView {
    std::vector<TRemoteRow> Rows;
    std::vector<int> Selected;
    QStringList Log;

    void ShowListingBusy(bool) override {}
    void SetStatusPanel0(const QString&) override {}
    void ClearRemoteRows() override { Rows.clear(); }
    void AddRemoteRows(const std::vector<TRemoteRow>& rows, const TIconImageList&) override
    {
        Rows.insert(Rows.end(), rows.begin(), rows.end());
    }
    void SetRemoteSortKeys(const QStringList&) override {}
    void SetRawListing(const QStringList&) override {}
    void ShowRemotePath(const QString&) override {}
    std::vector<int> SelectedRemoteRows() override { return Selected; }
    QString RemoteRowCaption(int row) override { return Rows.at(static_cast<size_t>(row)).Name; }
    int RemoteRowCount() override { return static_cast<int>(Rows.size()); }
    void EnableRemoteDrag(bool) override {}
    bool HasCurrentRemoteRow() override { return !Selected.empty(); }
    void FocusFirstRemoteRow() override {}
    void SelectFirstRemoteRow() override {}
    void ShowActivePane(int32_t, bool) override {}
    void PrepareNamePrompt(const QString&) override {}
    void ShowNamePrompt(const QString&) override {}
    void CancelNamePrompt() override {}
    void AppendLogLine(const QString& text, const QColor&) override { Log << text; }
    void RemoveOldestLogLines(int) override {}

    QStringList Names() const
    {
        QStringList names;
        for (const TRemoteRow& row : Rows)
            names << row.Name;
        return names;
    }
};

}  // namespace clienttest
