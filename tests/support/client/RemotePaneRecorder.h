// What the remote pane and the delete show, recorded: the rows, the selection, the name prompt,
// the log.
#pragma once

#include <QColor>
#include <QStringList>

#include <vector>

#include "work/NamePrompt.h"
#include "work/RemotePane.h"
#include "work/StatusLog.h"

namespace clienttest {

// What the pane shows, the name prompt it opens, and the log's lines.
struct TViewRecorder final : IRemotePaneView, INamePrompt, IStatusLogView {
    // Grows with each AddRemoteRows batch and empties only on ClearRemoteRows; RemoteRowCaption,
    // RemoteRowCount and Names read it.
    std::vector<TRemoteRow> Rows;
    // Points at the image list of the latest AddRemoteRows call, which the caller owns;
    // ClearRemoteRows does not reset it.
    const TIconImageList* Images = nullptr;
    bool Busy = false;
    QString Panel0;
    QString Path;
    std::shared_ptr<const TRemoteSortKeys> SortKeys;
    std::shared_ptr<const TNetListingLines> RawLines;
    // Set by a test to stand for the user's selection; SelectFirstRemoteRow replaces it with row
    // 0, and HasCurrentRemoteRow is true whenever it is non-empty.
    std::vector<int> Selected;
    bool DragEnabled = false;
    int ActivePaneCalls = 0;
    int32_t LastPane = 0;
    bool LastWithMenu = false;
    // The name prompt.
    QString Caption;
    QString Text;
    bool PromptShown = false;
    // Goes false when a prompt is prepared and back to true only on CancelNamePrompt;
    // ShowNamePrompt leaves it as it is.
    bool MainEnabled = true;
    QStringList Log;

    void ShowListingBusy(bool busy) override { Busy = busy; }
    void SetStatusPanel0(const QString& text) override { Panel0 = text; }
    void ClearRemoteRows() override { Rows.clear(); }
    void AddRemoteRows(const std::vector<TRemoteRow>& rows, const TIconImageList& images) override
    {
        Rows.insert(Rows.end(), rows.begin(), rows.end());
        Images = &images;
    }
    void SetRemoteSortKeys(const std::shared_ptr<const TRemoteSortKeys>& keys) override { SortKeys = keys; }
    void SetRawListing(const std::shared_ptr<const TNetListingLines>& lines) override { RawLines = lines; }
    void ShowRemotePath(const QString& path) override { Path = path; }
    std::vector<int> SelectedRemoteRows() override { return Selected; }
    // Throws std::out_of_range through vector::at for a row past the recorded ones.
    QString RemoteRowCaption(int row) override { return Rows.at(static_cast<size_t>(row)).Name; }
    int RemoteRowCount() override { return static_cast<int>(Rows.size()); }
    void EnableRemoteDrag(bool enabled) override { DragEnabled = enabled; }
    bool HasCurrentRemoteRow() override { return !Selected.empty(); }
    void FocusFirstRemoteRow() override {}
    void SelectFirstRemoteRow() override { Selected = {0}; }
    void ShowActivePane(int32_t pane, bool withMenu) override
    {
        ++ActivePaneCalls;
        LastPane = pane;
        LastWithMenu = withMenu;
    }
    void PrepareNamePrompt(const QString& caption) override
    {
        MainEnabled = false;
        Caption = caption;
    }
    void ShowNamePrompt(const QString& text) override
    {
        Text = text;
        PromptShown = true;
    }
    void CancelNamePrompt() override { MainEnabled = true; }
    void AppendLogLine(const QString& text, const QColor&) override { Log << text; }
    // Ignoring the trim keeps every appended line in Log for the test to check.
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
