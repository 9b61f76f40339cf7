// zemra-match --write held at the rename that would put the new model file in place, then
// interrupted: the interrupt takes the temporary file along, and the model file stays as it was.

#include "TestFiles.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#if defined(__linux__) && (defined(__x86_64__) || defined(__aarch64__))
#define ZEMRA_CAN_HOLD_RENAMES 1
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zemra {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::WriteBytes;

#ifdef ZEMRA_CAN_HOLD_RENAMES

#if defined(__x86_64__)
constexpr std::uint32_t NativeArchitecture = AUDIT_ARCH_X86_64;
#else
constexpr std::uint32_t NativeArchitecture = AUDIT_ARCH_AARCH64;
#endif

// A program whose every rename waits for this process's word: a seccomp filter, installed in the
// child before it starts the program, hands each rename call to this process (user notification), so
// the test sees the program stopped at exactly that call, with no timing involved.
class RenameHeldProgram {
public:
    ~RenameHeldProgram() {
        if (child_ > 0 && !status_) {
            kill(child_, SIGKILL);
            waitpid(child_, nullptr, 0);
        }
        if (listener_ >= 0)
            close(listener_);
    }

    // Starts `program` in `directory`, its output thrown away; false when the system cannot hold it.
    bool Start(const std::string& program, const std::vector<std::string>& arguments, const fs::path& directory) {
        std::vector<sock_filter> filter = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, NativeArchitecture, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        };
        for (const long call : RenameCalls()) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), 0, 1));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF));
        }
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        const sock_fprog filterProgram{static_cast<unsigned short>(filter.size()), filter.data()};
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments)
            argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        int sockets[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
            return false;
        child_ = fork();
        if (child_ == 0) {
            close(sockets[0]);
            int listener = -1;
            if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
                listener = static_cast<int>(
                    syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filterProgram));
            SendListener(sockets[1], listener);
            if (listener < 0)
                _exit(127);
            close(listener);
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || chdir(directory.c_str()) != 0)
                _exit(127);
            // An interrupt of the program, not the disposition it inherits, is under test.
            std::signal(SIGTERM, SIG_DFL);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        close(sockets[1]);
        if (child_ > 0)
            listener_ = ReceiveListener(sockets[0]);
        close(sockets[0]);
        return listener_ >= 0;
    }

    // Waits until the program calls rename and holds it there; false when the program ended first.
    bool NextRename() {
        while (!status_) {
            pollfd ready{listener_, POLLIN, 0};
            // The timeout only notices a program that ended on a system that does not say so.
            if (poll(&ready, 1, 100) > 0 && (ready.revents & POLLIN) != 0) {
                seccomp_notif request;
                std::memset(&request, 0, sizeof request);
                if (ioctl(listener_, SECCOMP_IOCTL_NOTIF_RECV, &request) == 0) {
                    held_ = request.id;
                    return true;
                }
            }
            if (int status = 0; waitpid(child_, &status, WNOHANG) == child_)
                status_ = status;
        }
        return false;
    }

    // Lets the held rename go ahead; false when the system cannot.
    bool Release() const {
        seccomp_notif_resp response;
        std::memset(&response, 0, sizeof response);
        response.id = held_;
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        return ioctl(listener_, SECCOMP_IOCTL_NOTIF_SEND, &response) == 0;
    }

    // Sends `signalNumber` and waits for the program's end; its wait status.
    int Interrupt(int signalNumber) {
        kill(child_, signalNumber);
        // A rename still held would now fail: the program cannot wait for ever.
        close(listener_);
        listener_ = -1;
        int status = 0;
        waitpid(child_, &status, 0);
        status_ = status;
        return status;
    }

private:
    static std::vector<long> RenameCalls() {
        return {
#ifdef __NR_rename
            __NR_rename,
#endif
#ifdef __NR_renameat
            __NR_renameat,
#endif
            __NR_renameat2};
    }

    // The listener goes to the parent with one byte, 1 with it and 0 without.
    static void SendListener(int socket, int listener) {
        char byte = listener >= 0 ? 1 : 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        if (listener >= 0) {
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            cmsghdr* header = CMSG_FIRSTHDR(&message);
            header->cmsg_level = SOL_SOCKET;
            header->cmsg_type = SCM_RIGHTS;
            header->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
        }
        sendmsg(socket, &message, 0);
    }

    static int ReceiveListener(int socket) {
        char byte = 0;
        iovec data{&byte, 1};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const cmsghdr* header = recvmsg(socket, &message, 0) == 1 && byte == 1 ? CMSG_FIRSTHDR(&message) : nullptr;
        if (header == nullptr || header->cmsg_type != SCM_RIGHTS)
            return -1;
        int listener = -1;
        std::memcpy(&listener, CMSG_DATA(header), sizeof(int));
        return listener;
    }

    pid_t child_ = -1;
    int listener_ = -1;
    std::uint64_t held_ = 0;
    std::optional<int> status_;
};

#endif

TEST(MatchInterrupt, TerminatedWriteLeavesNoTemporaryFileAndTheModelAsItWas) {
#ifndef ZEMRA_CAN_HOLD_RENAMES
    GTEST_SKIP() << "holding a program at a rename needs Linux's seccomp user notification";
#else
    const testing::TempDir directory;
    const std::string old = "[Zemra]\r\ncbPort=1\r\nCircuit1=8\r\nSmooth1=1\r\nL1=1.5E-8\r\n";
    WriteBytes(directory.Path / "model.ini", old);
    RenameHeldProgram match;
    if (!match.Start(ZEMRA_MATCH,
                     {"--load", "20+j15", "--freq", "1.2G", "--topology", "1", "--write", "model.ini", "--port", "2"},
                     directory.Path))
        GTEST_SKIP() << "this system cannot hold a program at a rename (seccomp user notification)";
    const auto temporaryFiles = [&] {
        int count = 0;
        for (const std::string& name : directory.Entries())
            count += name.starts_with(".~") && name.ends_with(".tmp") ? 1 : 0;
        return count;
    };
    // The claim on the folder renames its lock file into place first; the rename that puts the model
    // file in place comes once the temporary file beside it is complete.
    while (true) {
        ASSERT_TRUE(match.NextRename()) << "zemra-match ended before it put the model file in place";
        if (temporaryFiles() > 0)
            break;
        ASSERT_TRUE(match.Release()) << std::strerror(errno);
    }
    const int status = match.Interrupt(SIGTERM);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before the interrupt; status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The lock file of the folder's claim goes along with the temporary file.
    EXPECT_EQ(directory.Entries(), std::vector<std::string>{"model.ini"});
    EXPECT_EQ(ReadBytes(directory.Path / "model.ini"), old);
#endif
}

} // namespace
} // namespace zemra
