/* What the kernel programs of vantrel-events put into their ring buffer: one
 * record a connection event. Shared by the BPF program (C, types from
 * vmlinux.h) and the helper (C++, types from <linux/types.h>), so it uses
 * the kernel's fixed-size types and nothing else. */
#ifndef KV_EVENTS_EVENT_RECORD_H
#define KV_EVENTS_EVENT_RECORD_H

#define KV_COMM_SIZE 16
/* bprm->filename as exec was given it; longer names are cut. */
#define KV_FILE_NAME_SIZE 256
/* Slots of the lost-event counters: one a CPU, shared beyond that. */
#define KV_LOST_SLOTS 1024

enum kv_event_kind {
  KV_EVENT_CONNECT = 1,     /* a process sent a SYN (state SYN_SENT) */
  KV_EVENT_ESTABLISHED = 2, /* ... and the far end answered */
  KV_EVENT_REFUSED = 3,     /* ... and it ended without ever being answered */
  KV_EVENT_ENDED = 4,       /* an established connection closed */
  KV_EVENT_ACCEPTED = 5,    /* a connection made to this computer became established */
};

struct kv_event {
  __u64 cookie;  /* the socket's cookie, as sock_diag reports it too */
  __u64 boot_ns; /* bpf_ktime_get_boot_ns() when it happened */
  /* connect: the process, as /proc/PID/stat gives its start (field 22) */
  __u64 start_ticks;
  /* connect: the running image (mm->exe_file), device in the kernel's own
   * encoding (major << 20 | minor) */
  __u64 image_dev;
  __u64 image_ino;
  __u32 kind;
  __u32 pid; /* connect: the process (tgid) */
  __u32 uid; /* connect: its real user */
  __u32 netns;
  __u16 family; /* AF_INET or AF_INET6 */
  __u16 local_port;
  __u16 remote_port;
  /* connect: file_name is the exec record of this very image (same process
   * start, same device and inode); otherwise it is empty */
  __u16 named;
  __u8 local_addr[16]; /* network order; IPv4 in the first four bytes */
  __u8 remote_addr[16];
  char comm[KV_COMM_SIZE];
  char file_name[KV_FILE_NAME_SIZE];
};

#endif
