#include "RecordingAccount.h"

#include "moc_RecordingAccount.cpp"
