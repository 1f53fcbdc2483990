#pragma once

class LedgerContext;
class QWidget;

// 加密账本…: turns the encryption of the user's ledger and everything kept for it on (the recovery
// key shown, and asked for once to be sure it was written down) or off (the password asked for).
void changeLedgerEncryption(LedgerContext& context, QWidget* parent);
