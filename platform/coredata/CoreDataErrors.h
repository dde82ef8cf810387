#pragma once
// Error codes (NSCocoaErrorDomain) and user-info keys of the object store.
// Validation failures of a save, store failures and SQLite failures carry
// these codes; SQLite failures also carry the SQLite result code under
// NSSQLiteErrorDomain.

inline constexpr long NSManagedObjectValidationError = 1550;
inline constexpr long NSValidationMissingMandatoryPropertyError = 1570;
inline constexpr long NSValidationRelationshipDeniedDeleteError = 1600;
inline constexpr long NSPersistentStoreInvalidTypeError = 134000;
inline constexpr long NSPersistentStoreIncompatibleSchemaError = 134020;
inline constexpr long NSPersistentStoreSaveError = 134030;
inline constexpr long NSCoreDataError = 134060;
inline constexpr long NSPersistentStoreOperationError = 134070;
inline constexpr long NSPersistentStoreIncompatibleVersionHashError = 134100;
inline constexpr long NSSQLiteError = 134180;

inline constexpr const char* NSSQLiteErrorDomain = "NSSQLiteErrorDomain";
inline constexpr const char* NSValidationKeyErrorKey = "NSValidationErrorKey";
inline constexpr const char* NSValidationObjectErrorKey = "NSValidationErrorObject";
