/*
 * Passes the maker folder constant to RemoveDataFolder and reports no result.
 */
#include "user_data.h"

#include "data_folder.h"
#include "product_names.h"

void RemoveUserData() { RemoveDataFolder(kMakerFolder); }
