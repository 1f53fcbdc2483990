#pragma once

#include "core/accounts/accountbook.h"

// The accounts of two computers merged from the book both went on from, by the same rules as the
// records: an account, transfer or payment method changed on one side only takes that side's
// change, one changed on both keeps this side's, one added on either side comes in, one deleted on
// one side and left alone on the other goes, and nothing changed on one side and deleted on the
// other is lost. Two accounts of one name (made on both computers) are told apart by a number.
AccountBook mergeBooks(const AccountBook& base, const AccountBook& mine, const AccountBook& theirs);
