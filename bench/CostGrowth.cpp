// How the cost of the calls grows: create and clear against the table's
// fill and the number of devices, and the directory calls against the
// number of devices. Every call must cost the same however full the table
// is; the walks of the device category grow with the devices, by design.
#include "Benchmarks.h"

#include <functional>
#include <string>
#include <vector>

#include "CaptureLibrary.h"
#include "Measure.h"
#include "simctl.h"

namespace {

void DSCAPTURE_CALL IgnoreFrame(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                int32_t)
{
}

// Microseconds per call: the median of 15 batches of `perBatch` calls.
double MedianMicroseconds(int perBatch, const std::function<void()>& call)
{
    std::vector<double> times;
    for (int batch = 0; batch < 16; batch++) {
        const double began = SecondsNow();
        for (int i = 0; i < perBatch; i++) {
            call();
        }
        // The first batch warms the caches up.
        if (batch > 0) {
            times.push_back((SecondsNow() - began) * 1e6 / perBatch);
        }
    }
    return Median(times);
}

struct CallCosts {
    double createClear;
    double count;
    double lastName;
};

// Loads the library over `devices` cameras with `fill` more slots taken by
// captures (past the devices, so without one) and times the calls on slot 0.
CallCosts Costs(int devices, int fill)
{
    SimResetPlatform(0);
    for (int i = 0; i < devices; i++) {
        SimAddDevice((L"Camera " + std::to_wstring(i)).c_str());
    }
    CaptureLibrary library;
    CallCosts costs{};
    if (!library.Load()) {
        return costs;
    }
    for (int slot = 1023; slot > 1023 - fill; slot--) {
        library.CreateCapture(&IgnoreFrame, 0, slot, 0);
    }
    costs.createClear = MedianMicroseconds(10, [&] {
        library.CreateCapture(&IgnoreFrame, 0, 0, 0);
        library.ClearCapture(0);
    });
    costs.count = MedianMicroseconds(200, [&] { library.GetCaptureCount(); });
    costs.lastName = MedianMicroseconds(200, [&] { SysFreeString(library.GetCaptureName(devices - 1)); });
    for (int slot = 1023; slot > 1023 - fill; slot--) {
        library.ClearCapture(slot);
    }
    library.Unload();
    return costs;
}

// Least-squares slope of y against x.
double Slope(const std::vector<double>& x, const std::vector<double>& y)
{
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const double n = double(x.size());
    for (size_t i = 0; i < x.size(); i++) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        sxy += x[i] * y[i];
    }
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

} // namespace

void MeasureCostGrowth(BenchReport& report)
{
    // Against the table's fill, on two devices.
    const std::vector<int> fills = {0, 64, 256, 1000};
    std::vector<double> fillX, createByFill, countByFill, nameByFill;
    for (int fill : fills) {
        const CallCosts costs = Costs(2, fill);
        fillX.push_back(fill);
        createByFill.push_back(costs.createClear);
        countByFill.push_back(costs.count);
        nameByFill.push_back(costs.lastName);
        report.Note(Format("table fill %4d", fill),
                    Format("create+clear %.1f us, count %.2f us, name %.2f us", costs.createClear,
                           costs.count, costs.lastName));
    }
    auto flat = [&](const char* name, const std::vector<double>& y) {
        const double growth = y.back() / y.front();
        report.Figure(Format("%s: full table against empty", name),
                      Format("%.2fx (slope %.4f us per slot)", growth, Slope(fillX, y)),
                      "<= 1.25x (O(1) in the fill)", y.front() > 0 && growth <= 1.25);
    };
    flat("create + clear", createByFill);
    flat("_GetCaptureCount", countByFill);
    flat("_GetCaptureName", nameByFill);

    // Against the number of devices, on an empty table.
    const std::vector<int> deviceCounts = {1, 8, 64, 256, 512};
    std::vector<double> devX, createByDevices, countByDevices, nameByDevices;
    for (int devices : deviceCounts) {
        const CallCosts costs = Costs(devices, 0);
        devX.push_back(devices);
        createByDevices.push_back(costs.createClear);
        countByDevices.push_back(costs.count);
        nameByDevices.push_back(costs.lastName);
        report.Note(Format("%3d devices", devices),
                    Format("create+clear %.1f us, count %.1f us, last name %.1f us",
                           costs.createClear, costs.count, costs.lastName));
    }
    report.Note("slopes against the device count (each call walks the category)",
                Format("create+clear %.2f us, count %.2f us, last name %.2f us per device",
                       Slope(devX, createByDevices), Slope(devX, countByDevices),
                       Slope(devX, nameByDevices)));
}
