#pragma once

#include <QDialog>

#include <cstdint>

class LedgerContext;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

// "新建账户" and "修改账户": the name, type, opening balance and its date, and (for an account that
// exists) whether it is closed. The first account made becomes the default one.
class AccountEditDialog final : public QDialog {
public:
    // A new account where `id` is 0, else that account.
    AccountEditDialog(LedgerContext& context, std::uint32_t id, QWidget* parent = nullptr);

private:
    void onSaveClicked();

    LedgerContext& m_context;
    std::uint32_t m_id;
    QLineEdit* m_nameEdit;
    QComboBox* m_typeBox;
    QLineEdit* m_openingEdit;
    QDateEdit* m_openingDate;
    QCheckBox* m_closedBox;
};
