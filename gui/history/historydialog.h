#pragma once

#include "core/history/history.h"
#include "core/ledger/ledger.h"

#include <QDialog>

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QTableView;
class RecordListModel;

// "历史版本": the versions of a record file, newest first, each with when it was saved, its
// records, its size, why it was written and whether it can be restored. "恢复" checks the chosen
// version whole and its password (the one given, or the one typed for a version saved under
// another), asks, and closes with the version's records; the caller puts them in place.
class HistoryDialog final : public QDialog {
public:
    enum class Purpose {
        Restore, // the records of the running ledger are replaced
        Recover, // the record file cannot be read and is replaced
    };
    HistoryDialog(const std::string& recordFile, const std::string& password, Purpose purpose,
                  QWidget* parent = nullptr);

    // After "恢复": the version chosen, what it holds and the password it opens with.
    const HistoryVersion& chosenVersion() const { return m_versions[m_chosen]; }
    const std::string& chosenBytes() const { return m_bytes; }
    std::vector<LedgerRecord>& chosenRecords() { return m_records; }
    const std::string& chosenPassword() const { return m_chosenPassword; }

private:
    void fill();
    void onRestoreClicked();

    std::string m_recordFile;
    std::string m_password;
    Purpose m_purpose;
    std::vector<HistoryVersion> m_versions;
    std::size_t m_chosen = 0;
    std::string m_bytes;
    std::vector<LedgerRecord> m_records;
    std::string m_chosenPassword;
    QTableView* m_view;
    RecordListModel* m_model;
    QLineEdit* m_passwordEdit;
    QPushButton* m_restoreButton;
};
