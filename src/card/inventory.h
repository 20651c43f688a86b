#pragma once
// The software installed on a card: the system software and every package below Scan, each
// with its version and languages, plus the saved reports of the packages.
#include <QString>

#include "card/card_types.h"

// Package folders hold this file; special-function folders need not.
inline const QString kPackageMarker = QStringLiteral("car.bmp");

// Fills lists (emptied first) from the card at root ("E:\") and hands them to observer.
// Nothing happens when root is empty.
void ReadInventory(const QString& root, CardInventory& lists,
                   IInventoryObserver* observer = nullptr);
CardInventory ReadInventory(const QString& root);

// The recursive walk below folder (Windows form) for package folders holding marker.
void WalkPackages(const QString& folder, const QString& marker, CardInventory& lists);
// Builds the record of one package folder and appends it, unless the package is marked
// unfinished (directly or through its link).
void AddPackage(const QString& folder, CardInventory& lists);

// "V4.90" -> "V5.00", "v10.23" -> "v10.23", "V10.23beta" -> "V5.00", "" -> "V5.00".
QString NormaliseVersion(const QString& text);

// Removes car.bmp and version.txt below each card folder listed in the program folder's
// DeleteFiles.txt, so those packages drop out of the next inventory. A line counts only when
// it names a folder strictly below Scan (card::PendingDeletionFolder); no link is followed.
void ApplyPendingDeletions(const QString& root);
