// Creating a shop database from the catalogue and checking an existing one against it.
#pragma once
#include <QStringList>

#include "database/db.h"

namespace till {

// Creates the database (the SQLite file, or the PostgreSQL database when it is missing)
// with every table and index, and leaves it open as the process's connection.
// An existing SQLite file or a PostgreSQL database that already holds tables is refused.
void createShopDatabase(const DbTarget& target);
// Runs the catalogue's DDL on the open connection, in one transaction.
void createCatalogue();
// "table" or "table.column" for everything the catalogue names that the open database lacks.
QStringList missingFromCatalogue();
// Adds what missingFromCatalogue names (tables, columns) and any missing index, in one
// transaction; existing rows and columns are left as they are. Answers what was added.
QStringList upgradeToCatalogue();

} // namespace till
