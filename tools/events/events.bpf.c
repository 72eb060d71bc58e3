/* The kernel half of vantrel-events: every TCP connection of this computer as
 * it is made, from the socket state tracepoint, and the image of every
 * program started, so that a process gone 50 ms after its connection still
 * has a name.
 *
 * Only BTF raw tracepoints (tp_btf) are used: they need no kprobes and no
 * trampolines, which some kernels refuse.
 *
 * Exec records stay in the kernel, in an LRU hash keyed by process: the
 * connect record takes a copy of its process's record at the moment of the
 * connection. That keeps the ring free of the machine's every exec, needs no
 * bpf() call from user space after the helper gave up its rights (older
 * kernels refuse map look-ups to an unprivileged process), and gives the
 * image the process had when it connected, not the one of a later exec. */
#include "vmlinux.h"

#include <bpf/bpf_core_read.h>
#include <bpf/bpf_endian.h>
#include <bpf/bpf_helpers.h>
#include <bpf/bpf_tracing.h>

#include "EventRecord.h"

#define AF_INET 2
#define AF_INET6 10
#define IPPROTO_TCP 6
/* /proc/PID/stat gives times in clock ticks of USER_HZ (100 a second). */
#define NS_PER_TICK (1000000000ULL / 100)

/* bpf_probe_read_kernel and the tracing helpers are GPL-only. */
char LICENSE[] SEC("license") = "Dual BSD/GPL";

struct exec_record {
  __u64 start_ticks;
  __u64 dev;
  __u64 ino;
  char file_name[KV_FILE_NAME_SIZE];
};

struct {
  __uint(type, BPF_MAP_TYPE_RINGBUF);
  /* About 22,000 records: a burst of thousands of connections in a moment
   * waits here while the helper writes out the ones before it. */
  __uint(max_entries, 8 << 20);
} events SEC(".maps");

/* Sockets whose connect or accept was reported: only they get follow-ups.
 * Not an LRU map: one that evicted a socket would drop its end in silence.
 * Every followed socket reaches TCP_CLOSE, which removes it; one that finds
 * no room here is counted as lost. */
struct {
  __uint(type, BPF_MAP_TYPE_HASH);
  __uint(max_entries, 65536);
  __type(key, __u64);
  __type(value, __u8);
} tracked SEC(".maps");

/* The last exec of each process (tgid), inherited by its forked children,
 * removed when the process ends (a connection took its own copy): only
 * processes alive at once compete for room, so a crowd of short-lived ones
 * cannot push out the record of a tool that waits to connect. */
struct {
  __uint(type, BPF_MAP_TYPE_LRU_HASH);
  __uint(max_entries, 16384);
  __type(key, __u32);
  __type(value, struct exec_record);
} images SEC(".maps");

/* A record is too big for the BPF stack: each CPU builds its own here. */
struct {
  __uint(type, BPF_MAP_TYPE_PERCPU_ARRAY);
  __uint(max_entries, 1);
  __type(key, __u32);
  __type(value, struct exec_record);
} scratch SEC(".maps");

/* Records the ring had no room for, one counter a CPU. A global (.bss) and
 * not a per-CPU map: the helper reads it through its memory mapping, with no
 * bpf() call, which older kernels refuse once it has dropped its rights. */
__u64 lost[KV_LOST_SLOTS];

static __always_inline __u64 ticks_of(__u64 ns) { return ns / NS_PER_TICK; }

static __always_inline void count_lost(void) {
  __u32 slot = bpf_get_smp_processor_id() & (KV_LOST_SLOTS - 1);
  __sync_fetch_and_add(&lost[slot], 1);
}

static __always_inline struct kv_event *reserve(__u32 kind) {
  struct kv_event *event = bpf_ringbuf_reserve(&events, sizeof(*event), 0);
  if (!event) {
    count_lost();
    return 0;
  }
  __builtin_memset(event, 0, sizeof(*event));
  event->kind = kind;
  event->boot_ns = bpf_ktime_get_boot_ns();
  return event;
}

static __always_inline bool is_v4_mapped(const __u8 *a) {
  for (int i = 0; i < 10; ++i)
    if (a[i] != 0) return false;
  return a[10] == 0xff && a[11] == 0xff;
}

/* Addresses, ports and namespace of sk. An IPv6 socket talking to an
 * IPv4-mapped address is given as the IPv4 connection it is on the wire. */
static __always_inline void read_endpoints(const struct sock *sk, struct kv_event *event) {
  __u16 family = BPF_CORE_READ(sk, __sk_common.skc_family);
  event->local_port = BPF_CORE_READ(sk, __sk_common.skc_num);
  event->remote_port = bpf_ntohs(BPF_CORE_READ(sk, __sk_common.skc_dport));
  event->netns = BPF_CORE_READ(sk, __sk_common.skc_net.net, ns.inum);
  if (family == AF_INET6) {
    bpf_core_read(event->remote_addr, 16, &sk->__sk_common.skc_v6_daddr);
    if (!is_v4_mapped(event->remote_addr)) {
      bpf_core_read(event->local_addr, 16, &sk->__sk_common.skc_v6_rcv_saddr);
      event->family = AF_INET6;
      return;
    }
    __builtin_memset(event->remote_addr, 0, 16);
  }
  event->family = AF_INET;
  bpf_core_read(event->local_addr, 4, &sk->__sk_common.skc_rcv_saddr);
  bpf_core_read(event->remote_addr, 4, &sk->__sk_common.skc_daddr);
}

static __always_inline bool remote_is_loopback(const struct kv_event *event) {
  if (event->family == AF_INET) return event->remote_addr[0] == 127;
  for (int i = 0; i < 15; ++i)
    if (event->remote_addr[i] != 0) return false;
  return event->remote_addr[15] == 1;
}

/* A socket that cannot be followed will end unreported: that end is lost. */
static __always_inline void track(__u64 cookie) {
  __u8 yes = 1;
  if (bpf_map_update_elem(&tracked, &cookie, &yes, BPF_ANY) != 0) count_lost();
}

/* Who is connecting: the current process, its start, its running image and,
 * when it is the one exec recorded for this process, the name it was run by. */
static __always_inline void read_process(struct kv_event *event) {
  struct task_struct *task = bpf_get_current_task_btf();
  event->pid = bpf_get_current_pid_tgid() >> 32;
  event->uid = (__u32)bpf_get_current_uid_gid();
  bpf_get_current_comm(event->comm, sizeof(event->comm));
  event->start_ticks = ticks_of(BPF_CORE_READ(task, group_leader, start_boottime));
  struct file *exe = BPF_CORE_READ(task, mm, exe_file);
  if (exe) {
    event->image_dev = BPF_CORE_READ(exe, f_inode, i_sb, s_dev);
    event->image_ino = BPF_CORE_READ(exe, f_inode, i_ino);
  }
  __u32 pid = event->pid;
  struct exec_record *record = bpf_map_lookup_elem(&images, &pid);
  if (record && record->start_ticks == event->start_ticks && record->dev == event->image_dev &&
      record->ino == event->image_ino) {
    __builtin_memcpy(event->file_name, record->file_name, sizeof(event->file_name));
    event->named = 1;
  }
}

static __always_inline void report_connect(struct sock *sk) {
  struct kv_event *event = reserve(KV_EVENT_CONNECT);
  if (!event) return;
  read_endpoints(sk, event);
  if (remote_is_loopback(event)) {
    bpf_ringbuf_discard(event, 0);
    return;
  }
  event->cookie = bpf_get_socket_cookie(sk);
  read_process(event);
  track(event->cookie);
  bpf_ringbuf_submit(event, 0);
}

/* Runs in the softirq that completed the handshake, in no process of its
 * own: the listener's owner is found in user space. */
static __always_inline void report_accepted(struct sock *sk, __u64 cookie) {
  struct kv_event *event = reserve(KV_EVENT_ACCEPTED);
  if (!event) return;
  read_endpoints(sk, event);
  if (remote_is_loopback(event)) {
    bpf_ringbuf_discard(event, 0);
    return;
  }
  event->cookie = cookie;
  track(cookie);
  bpf_ringbuf_submit(event, 0);
}

static __always_inline void report_follow_up(struct sock *sk, __u64 cookie, __u32 kind) {
  struct kv_event *event = reserve(kind);
  if (!event) return;
  event->cookie = cookie;
  /* The port a connect chose is only known once the SYN went out. A socket
   * going to CLOSE has already given its port back (skc_num is 0 by then);
   * the source port of its packets is still there. */
  event->local_port = BPF_CORE_READ(sk, __sk_common.skc_num);
  if (event->local_port == 0)
    event->local_port = bpf_ntohs(BPF_CORE_READ((struct inet_sock *)sk, inet_sport));
  bpf_ringbuf_submit(event, 0);
}

SEC("tp_btf/inet_sock_set_state")
int BPF_PROG(on_state_change, struct sock *sk, int oldstate, int newstate) {
  if (BPF_CORE_READ(sk, sk_protocol) != IPPROTO_TCP) return 0;
  if (newstate == TCP_SYN_SENT) {
    report_connect(sk);
    return 0;
  }
  /* The handshake is over when a socket leaves SYN_SENT or SYN_RECV for
   * anything but SYN_RECV (a simultaneous open passes through it) or CLOSE.
   * Mostly that is ESTABLISHED; a Fast Open connection made to this computer
   * can also go from SYN_RECV straight to FIN_WAIT1, when its program closes
   * it before the client's last ACK came. */
  bool handshake_done = (oldstate == TCP_SYN_SENT || oldstate == TCP_SYN_RECV) &&
                        newstate != TCP_SYN_RECV && newstate != TCP_CLOSE;
  if (!handshake_done && newstate != TCP_CLOSE) return 0;

  __u64 cookie = bpf_get_socket_cookie(sk);
  bool known = bpf_map_lookup_elem(&tracked, &cookie) != 0;
  if (handshake_done) {
    if (known)
      report_follow_up(sk, cookie, KV_EVENT_ESTABLISHED);
    else if (oldstate == TCP_SYN_RECV)
      report_accepted(sk, cookie);
    return 0;
  }
  if (!known) return 0;
  bpf_map_delete_elem(&tracked, &cookie);
  report_follow_up(sk, cookie, oldstate == TCP_SYN_SENT ? KV_EVENT_REFUSED : KV_EVENT_ENDED);
  return 0;
}

SEC("tp_btf/sched_process_exec")
int BPF_PROG(on_exec, struct task_struct *task, pid_t old_pid, struct linux_binprm *bprm) {
  __u32 zero = 0;
  struct exec_record *record = bpf_map_lookup_elem(&scratch, &zero);
  if (!record) return 0;
  __u32 pid = BPF_CORE_READ(task, tgid);
  record->start_ticks = ticks_of(BPF_CORE_READ(task, group_leader, start_boottime));
  struct file *file = BPF_CORE_READ(bprm, file);
  record->dev = BPF_CORE_READ(file, f_inode, i_sb, s_dev);
  record->ino = BPF_CORE_READ(file, f_inode, i_ino);
  if (bpf_probe_read_kernel_str(record->file_name, sizeof(record->file_name),
                                BPF_CORE_READ(bprm, filename)) < 0)
    record->file_name[0] = 0;
  bpf_map_update_elem(&images, &pid, record, BPF_ANY);
  return 0;
}

/* A forked process runs its parent's image until it execs. */
SEC("tp_btf/sched_process_fork")
int BPF_PROG(on_fork, struct task_struct *parent, struct task_struct *child) {
  __u32 pid = BPF_CORE_READ(child, pid);
  if (pid != BPF_CORE_READ(child, tgid)) return 0; /* a thread */
  __u32 parent_pid = BPF_CORE_READ(parent, tgid);
  struct exec_record *inherited = bpf_map_lookup_elem(&images, &parent_pid);
  if (!inherited) return 0;
  __u32 zero = 0;
  struct exec_record *record = bpf_map_lookup_elem(&scratch, &zero);
  if (!record) return 0;
  __builtin_memcpy(record, inherited, sizeof(*record));
  record->start_ticks = ticks_of(BPF_CORE_READ(child, start_boottime));
  bpf_map_update_elem(&images, &pid, record, BPF_ANY);
  return 0;
}

/* A process that ended needs its record no more. sched_process_exit runs for
 * every thread; the count of live threads is already down when it does, so
 * zero means the whole process is gone. */
SEC("tp_btf/sched_process_exit")
int BPF_PROG(on_process_exit, struct task_struct *task) {
  if (BPF_CORE_READ(task, signal, live.counter) != 0) return 0;
  __u32 pid = BPF_CORE_READ(task, tgid);
  bpf_map_delete_elem(&images, &pid);
  return 0;
}
