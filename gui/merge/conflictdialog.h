#pragma once

#include "core/merge/merge.h"

#include <QDialog>

#include <optional>
#include <vector>

class QLabel;

// One conflict of a merge, side by side: the record as it is here ("本机") and as the other place
// has it ("另一处"), with the record both started from. The user keeps one of the two, or both.
class ConflictDialog final : public QDialog {
public:
    ConflictDialog(const MergeConflict& conflict, std::size_t number, std::size_t count, QWidget* parent = nullptr);
    ConflictChoice choice() const { return m_choice; }

private:
    ConflictChoice m_choice = ConflictChoice::Mine;
};

// Asks about every conflict in turn; nullopt when the user stopped the merge.
std::optional<std::vector<ConflictChoice>> settleConflicts(const std::vector<MergeConflict>& conflicts,
                                                           QWidget* parent);
