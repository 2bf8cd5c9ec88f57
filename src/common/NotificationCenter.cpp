/*
 * Holds the one center shared by the whole process, made on first use.
 */
#include "NotificationCenter.h"

namespace velmo {

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

} // namespace velmo

#include "moc_NotificationCenter.cpp"
