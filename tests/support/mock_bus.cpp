/*
 * Plays the kernel's side of usbfs for devices in a umockdev testbed, so that libusb's control
 * transfers end up in a FakeModule. Plug describes a device to the testbed and ties an Attachment
 * to its node; from then on its ioctls go through OnIoctl to Dispatch. The module handles a URB
 * during the submit, but the result waits in a queue until the same client reaps it. Unplug marks
 * the device gone, ends the URBs still waiting and has umockdev remove it. Modules are only
 * pointed to, so they must outlive their use by the bus.
 */
#include "tests/support/mock_bus.h"

#include <dlfcn.h>
#include <errno.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <umockdev.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <stdexcept>

namespace kestrane::testing {
namespace {

// A control URB's buffer starts with the 8-byte setup packet, and the data follow it.
constexpr std::size_t kSetupSize = 8;
constexpr std::uint16_t kVendorId = usb::protocol::kVendorId;

std::string TwoHex(std::uint8_t byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

// Device descriptor, then one configuration with one vendor interface and
// no endpoints besides endpoint 0: all the module needs.
std::string DescriptorsHex(std::uint16_t product) {
    // USB sends 16-bit numbers low byte first, hence the split ids: product 0x1234 becomes 0x34,
    // 0x12.
    const std::uint8_t bytes[] = {
        18,
        1,
        0x10,
        0x01,
        0xFF,
        0,
        0,
        8,  // device: USB 1.1, vendor class
        static_cast<std::uint8_t>(kVendorId & 0xFF),
        static_cast<std::uint8_t>(kVendorId >> 8),
        static_cast<std::uint8_t>(product & 0xFF),
        static_cast<std::uint8_t>(product >> 8),
        0x00,
        0x01,
        1,
        2,
        0,
        1,  // bcdDevice, strings, one config
        9,
        2,
        18,
        0,
        1,
        1,
        0,
        0x80,
        50,  // configuration 1, 100 mA
        9,
        4,
        0,
        0,
        0,
        0xFF,
        0,
        0,
        0,  // interface 0, no endpoints
    };
    std::string hex;
    for (const std::uint8_t byte : bytes) hex += TwoHex(byte);
    return hex;
}

std::string FourHex(std::uint16_t number) {
    char text[5];
    std::snprintf(text, sizeof text, "%04x", number);
    return text;
}

// Padded as usbfs names its nodes: 7 gives 007. The buffer holds three digits, so numbers must lie
// between 0 and 999.
std::string ThreeDigits(int number) {
    char text[4];
    std::snprintf(text, sizeof text, "%03d", number);
    return text;
}

}  // namespace

// One device node's ioctls. URBs are kept per client (one open descriptor)
// until reaped, as usbfs keeps them per file.
struct MockBus::Attachment {
    // The two data pointers are references owned here. A move copies them and no destructor gives
    // them up, so exactly one holder must call Release.
    struct Urb {
        UMockdevIoctlClient* client = nullptr;
        UMockdevIoctlData* urb = nullptr;
        UMockdevIoctlData* buffer = nullptr;
        bool ready = false;      // answered (or stalled): reapable
        bool discarded = false;  // reaped with -ENOENT
        int status = 0;
        std::vector<std::uint8_t> answer;
    };

    FakeModule* module = nullptr;
    std::string syspath;
    // Set by Unplug or, on the ioctl side, by a vanishing module, and read without the mutex,
    // hence atomic. A vanished module is gone but not yet removed, so Unplug still has work to do.
    std::atomic<bool> gone{false};
    bool removed = false;  // from sysfs and /dev
    UMockdevIoctlBase* handler = nullptr;
    // Guards urbs, which the ioctl handler and Unplug both change.
    std::mutex mutex;
    std::deque<Urb> urbs;

    ~Attachment() {
        // URBs that were never reaped still hold their references.
        for (Urb& urb : urbs) Release(urb);
        if (handler != nullptr) g_object_unref(handler);
    }

    static void Release(Urb& urb) {
        if (urb.buffer != nullptr) g_object_unref(urb.buffer);
        if (urb.urb != nullptr) g_object_unref(urb.urb);
        urb.buffer = urb.urb = nullptr;
    }

    static gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer self) {
        static_cast<Attachment*>(self)->Dispatch(client);
        // TRUE tells umockdev that the ioctl is dealt with, so every path through Dispatch must
        // complete the client.
        return TRUE;
    }

    void Dispatch(UMockdevIoctlClient* client) {
        const unsigned long request = umockdev_ioctl_client_get_request(client);
        // Recorded before any check, so refused ioctls are listed as well.
        module->RecordIoctl(request);
        const bool reaps = request == USBDEVFS_REAPURB || request == USBDEVFS_REAPURBNDELAY;
        // As usbfs: once the device is gone only its finished URBs can still be reaped.
        if (gone && !reaps) return umockdev_ioctl_client_complete(client, -1, ENODEV);
        UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
        switch (request) {
            case USBDEVFS_GET_CAPABILITIES: {
                UMockdevIoctlData* caps = umockdev_ioctl_data_resolve(arg, 0, sizeof(std::uint32_t), nullptr);
                if (caps == nullptr) return umockdev_ioctl_client_complete(client, -1, EFAULT);
                // Zero offers libusb none of usbfs's optional features.
                const std::uint32_t none = 0;
                std::memcpy(caps->data, &none, sizeof none);
                umockdev_ioctl_client_complete(client, 0, 0);
                return g_object_unref(caps);
            }
            case USBDEVFS_SUBMITURB: return Submit(client, arg);
            case USBDEVFS_REAPURB:
            case USBDEVFS_REAPURBNDELAY: return Reap(client, arg);
            case USBDEVFS_DISCARDURB: return Discard(client, arg);
            // Claiming an interface ends here too; control transfers on endpoint 0 do not need it.
            default: return umockdev_ioctl_client_complete(client, -1, ENOTTY);
        }
    }

    void Submit(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        Urb kept;
        kept.client = client;
        kept.urb = umockdev_ioctl_data_resolve(arg, 0, sizeof(usbdevfs_urb), nullptr);
        if (kept.urb == nullptr) return umockdev_ioctl_client_complete(client, -1, EFAULT);
        auto* urb = reinterpret_cast<usbdevfs_urb*>(kept.urb->data);
        // Later code relies on this check: the setup bytes are read without another one, and Reap
        // subtracts kSetupSize from the length, which must not go below zero.
        if (urb->type != USBDEVFS_URB_TYPE_CONTROL || urb->buffer_length < static_cast<int>(kSetupSize)) {
            Release(kept);
            return umockdev_ioctl_client_complete(client, -1, EINVAL);
        }
        // Resolved from the URB, since the buffer's address is a field of it. This also links the
        // two, so that the buffer travels back with the URB.
        kept.buffer = umockdev_ioctl_data_resolve(kept.urb, offsetof(usbdevfs_urb, buffer),
                                                  static_cast<gsize>(urb->buffer_length), nullptr);
        if (kept.buffer == nullptr) {
            Release(kept);
            return umockdev_ioctl_client_complete(client, -1, EFAULT);
        }
        const std::uint8_t* setup = kept.buffer->data;
        // The 16-bit fields come low byte first: 0x34, 0x12 reads as 0x1234.
        const WireRequest wire{setup[0], setup[1], static_cast<std::uint16_t>(setup[2] | setup[3] << 8),
                               static_cast<std::uint16_t>(setup[4] | setup[5] << 8),
                               static_cast<std::uint16_t>(setup[6] | setup[7] << 8)};
        // Called without the mutex: Handle may sleep for the answer delay, and Unplug needs the
        // mutex to end waiting URBs.
        switch (module->Handle(wire, kept.answer)) {
            case FakeModule::Reply::kAnswer: kept.ready = true; break;
            case FakeModule::Reply::kStall:
                // The submit itself succeeds; the stall shows only in the reaped URB, as -EPIPE.
                kept.ready = true;
                kept.status = -EPIPE;
                kept.answer.clear();
                break;
            // Left unready, so it stays queued until the client discards it or the device is
            // unplugged.
            case FakeModule::Reply::kSilent: break;
            // This submit still succeeds, but later ioctls other than reaps get ENODEV. The URB
            // waits for Unplug or a discard.
            case FakeModule::Reply::kVanish: gone = true; break;
        }
        {
            // Queued before the client is let go, so that its next reap can find the URB.
            const std::lock_guard lock(mutex);
            urbs.push_back(std::move(kept));
        }
        umockdev_ioctl_client_complete(client, 0, 0);
    }

    void Reap(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        Urb taken;
        {
            const std::lock_guard lock(mutex);
            // The oldest finished or discarded URB of this client is taken; those of other open
            // descriptors are passed over.
            const auto found = std::find_if(urbs.begin(), urbs.end(), [client](const Urb& urb) {
                return urb.client == client && (urb.ready || urb.discarded);
            });
            // EAGAIN says that nothing is finished yet, ENODEV that the device is gone and nothing
            // is left to collect.
            if (found == urbs.end()) return umockdev_ioctl_client_complete(client, -1, gone ? ENODEV : EAGAIN);
            // From here on taken alone holds the references, so each way out below must release
            // it.
            taken = std::move(*found);
            urbs.erase(found);
        }
        auto* urb = reinterpret_cast<usbdevfs_urb*>(taken.urb->data);
        if (taken.discarded) {
            urb->status = -ENOENT;
            urb->actual_length = 0;
        } else {
            // The answer goes behind the setup packet, and actual_length counts the answer alone.
            // A buffer of 10 bytes has room for 2, so a 1-byte answer gives 1 and an 8-byte one is
            // cut to 2.
            const std::size_t room = static_cast<std::size_t>(urb->buffer_length) - kSetupSize;
            const std::size_t count = std::min(room, taken.answer.size());
            if (count > 0) std::memcpy(taken.buffer->data + kSetupSize, taken.answer.data(), count);
            urb->status = taken.status;
            urb->actual_length = static_cast<int>(count);
        }
        UMockdevIoctlData* pointer = umockdev_ioctl_data_resolve(arg, 0, sizeof(void*), nullptr);
        if (pointer == nullptr) {
            Release(taken);
            return umockdev_ioctl_client_complete(client, -1, EFAULT);
        }
        // Hands the client its own URB back and links it to this ioctl's argument, so that
        // completing writes URB and buffer to the client's memory. Both must be filled in before
        // that.
        umockdev_ioctl_data_set_ptr(pointer, 0, taken.urb);
        umockdev_ioctl_client_complete(client, 0, 0);
        g_object_unref(pointer);
        Release(taken);
    }

    // As the kernel on a disconnect: every URB still in flight ends with
    // -ESHUTDOWN, reapable, so the client's transfers call back.
    void EndUrbsInFlight() {
        const std::lock_guard lock(mutex);
        for (Urb& urb : urbs) {
            // A URB already answered or discarded keeps its own result.
            if (urb.ready || urb.discarded) continue;
            urb.ready = true;
            urb.status = -ESHUTDOWN;
            urb.answer.clear();
        }
    }

    void Discard(UMockdevIoctlClient* client, UMockdevIoctlData* arg) {
        // The argument is the URB's address in the client's memory, so it is compared with
        // client_addr and not with a pointer of this process.
        unsigned long address = 0;
        std::memcpy(&address, arg->data,
                    std::min<std::size_t>(sizeof address, static_cast<std::size_t>(arg->data_len)));
        const std::lock_guard lock(mutex);
        for (Urb& urb : urbs) {
            if (urb.client == client && urb.urb->client_addr == address && !urb.ready && !urb.discarded) {
                // Only marked here; the URB stays queued until Reap returns it with -ENOENT, which
                // libusb waits for before it ends the transfer.
                urb.discarded = true;
                return umockdev_ioctl_client_complete(client, 0, 0);
            }
        }
        // An unknown URB or one already finished cannot be discarded; a finished one is still
        // reaped with its result.
        umockdev_ioctl_client_complete(client, -1, EINVAL);
    }
};

struct MockBus::Testbed {
    UMockdevTestbed* bed = umockdev_testbed_new();
    ~Testbed() { g_object_unref(bed); }
};

// A bus must exist before the process first initializes libusb.
MockBus::MockBus() : testbed_(std::make_unique<Testbed>()) {
    // libusb decides once per process whether sysfs is there, by this folder.
    gchar* sys = umockdev_testbed_get_sys_dir(testbed_->bed);
    std::filesystem::create_directories(std::filesystem::path(sys) / "bus/usb/devices");
    g_free(sys);
}

MockBus::~MockBus() {
    // The testbed goes first: its worker thread stops calling the handlers.
    testbed_.reset();
    attachments_.clear();
}

Plugged MockBus::Plug(FakeModule& module, int bus, int device, std::uint16_t product, int port) {
    const std::string name = std::to_string(bus) + "-" + std::to_string(port);
    const std::string node = "bus/usb/" + ThreeDigits(bus) + "/" + ThreeDigits(device);
    // umockdev's text format: P is the sysfs path, N the node, E a udev property, A a text
    // attribute and H a binary one in hex. Bus 1, device 5, port 2 give the name 1-2 and the node
    // bus/usb/001/005. The escaped \n belongs to an attribute's value, the real newline ends the
    // line.
    const std::string description =
        "P: /devices/usb" + std::to_string(bus) + "/" + name + "\n" + "N: " + node + "\n" + "E: DEVNAME=/dev/" + node +
        "\n" +
        "E: DEVTYPE=usb_device\n"
        "E: SUBSYSTEM=usb\n"
        "E: BUSNUM=" +
        ThreeDigits(bus) + "\n" + "E: DEVNUM=" + ThreeDigits(device) + "\n" + "A: busnum=" + std::to_string(bus) +
        "\\n\n" + "A: devnum=" + std::to_string(device) + "\\n\n" + "A: idVendor=" + FourHex(kVendorId) + "\\n\n" +
        "A: idProduct=" + FourHex(product) + "\\n\n" +
        "A: speed=12\\n\n"
        "A: bConfigurationValue=1\\n\n"
        "A: bNumConfigurations=1\\n\n"
        "H: descriptors=" +
        DescriptorsHex(product) + "\n";
    GError* error = nullptr;
    if (!umockdev_testbed_add_from_string(testbed_->bed, description.c_str(), &error)) {
        // Copied before g_clear_error frees the message.
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot add the device: " + message);
    }
    auto attachment = std::make_unique<Attachment>();
    attachment->module = &module;
    attachment->syspath = "/sys/devices/usb" + std::to_string(bus) + "/" + name;
    attachment->handler = umockdev_ioctl_base_new();
    // The handler keeps a bare pointer to the Attachment. It lives on the heap, so its address
    // holds when attachments_ grows.
    g_signal_connect(attachment->handler, "handle-ioctl", G_CALLBACK(&Attachment::OnIoctl), attachment.get());
    const std::string devnode = "/dev/" + node;
    if (!umockdev_testbed_attach_ioctl(testbed_->bed, devnode.c_str(), attachment->handler, &error)) {
        const std::string message = error ? error->message : "unknown error";
        g_clear_error(&error);
        throw std::runtime_error("umockdev cannot take the ioctls of " + devnode + ": " + message);
    }
    Plugged plugged{attachment->syspath, bus, device};
    attachments_.push_back(std::move(attachment));
    return plugged;
}

void MockBus::Unplug(const Plugged& plugged) {
    for (const auto& attachment : attachments_) {
        // A device plugged in again on the same bus and port has the same syspath; removed keeps
        // the earlier attachment from matching. If none matches, nothing happens.
        if (attachment->syspath == plugged.syspath && !attachment->removed) {
            // Set before the waiting URBs are ended, so that new submits are already refused.
            attachment->gone = true;
            attachment->removed = true;
            attachment->EndUrbsInFlight();
            // Sent while the device still stands in the testbed, as the event is about its sysfs
            // entry.
            umockdev_testbed_uevent(testbed_->bed, plugged.syspath.c_str(), "remove");
            umockdev_testbed_remove_device(testbed_->bed, plugged.syspath.c_str());
            return;
        }
    }
}

// The node's place on the real disk below the testbed's root, not the /dev path seen through the
// mock.
std::string MockBus::NodePath(const Plugged& plugged) const {
    return RootDir() + "/dev/bus/usb/" + ThreeDigits(plugged.bus) + "/" + ThreeDigits(plugged.device);
}

std::string MockBus::RootDir() const {
    gchar* root = umockdev_testbed_get_root_dir(testbed_->bed);
    // umockdev passes ownership of the string, so it is copied and then freed.
    std::string text = root;
    g_free(root);
    return text;
}

bool MockIsActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload == nullptr || std::strstr(preload, "libumockdev-preload") == nullptr) return false;
    // The variable alone does not prove that the library was loaded. RTLD_NOLOAD gives a handle
    // only if it is already in the process, and dlclose returns the reference this takes.
    void* loaded = dlopen("libumockdev-preload.so.0", RTLD_NOW | RTLD_NOLOAD);
    if (loaded == nullptr) return false;
    dlclose(loaded);
    return true;
}

}  // namespace kestrane::testing
