#pragma once

#include <QDialog>

#include <cstdint>

class AccountPicker;
class LedgerContext;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;

// "转账": money moved from one account to another on a day, with an optional fee (an expense of
// the from-account) and a note; an existing transfer is changed or deleted with its fee.
class TransferDialog final : public QDialog {
public:
    // A new transfer where `id` is 0, else that transfer.
    TransferDialog(LedgerContext& context, std::uint32_t id, QWidget* parent = nullptr);

private:
    void onSaveClicked();
    void onDeleteClicked();

    LedgerContext& m_context;
    std::uint32_t m_id;
    QDateEdit* m_dateEdit;
    AccountPicker* m_from;
    AccountPicker* m_to;
    QLineEdit* m_amountEdit;
    QLineEdit* m_feeEdit;
    QPlainTextEdit* m_noteEdit;
};
