#ifndef WAKEUP_EXPORT_H
#define WAKEUP_EXPORT_H

// Marks the names the host links against; everything else stays hidden.
#define WAKEUP_EXPORT __attribute__((visibility("default")))

#endif
