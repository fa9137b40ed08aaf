// Runs the session monitors while a tunnel session is active and reports each
// due event.
import { logger } from "./logger";
import { setLongTimeout, type CancelTimer } from "./longTimer";
import type { MonitorConfig, MonitorEvent, TimerMonitor } from "./monitorConfig";

export type MonitorEventHandler = (event: MonitorEvent) => unknown;

export class DesktopMonitorService {
  config: MonitorConfig | null = null;
  isSessionActive = false;
  private readonly armed = new Map<string, CancelTimer>();
  private readonly firedTraffic = new Set<string>();

  constructor(private readonly onEvent: MonitorEventHandler) {}

  setConfig(config: MonitorConfig | null): void {
    this.cancelAll();
    this.config = config;
    this.firedTraffic.clear();
    if (this.isSessionActive && config) this.armTimers();
    logger.debug(
      "Monitor config updated:",
      config?.timers.length ?? 0,
      "timers,",
      config?.trafficMonitors.length ?? 0,
      "traffic monitors",
    );
  }

  startSession(): void {
    this.isSessionActive = true;
    this.firedTraffic.clear();
    if (this.config) this.armTimers();
    logger.debug("Monitor session started");
  }

  endSession(): void {
    this.isSessionActive = false;
    this.cancelAll();
    this.firedTraffic.clear();
    logger.debug("Monitor session ended");
  }

  onStatsUpdate(received: number, sent: number): void {
    if (!this.config || !this.isSessionActive) return;
    for (const monitor of this.config.trafficMonitors) {
      if (this.firedTraffic.has(monitor.id)) continue;
      const value =
        monitor.direction === "RX" ? received : monitor.direction === "TX" ? sent : received + sent;
      if (value < monitor.triggerAtBytes) continue;
      this.firedTraffic.add(monitor.id);
      logger.debug(
        `Traffic triggered: ${monitor.id} at ${value} bytes (threshold: ${monitor.triggerAtBytes})`,
      );
      this.report({ type: "traffic", id: monitor.id });
    }
  }

  private armTimers(): void {
    for (const timer of this.config?.timers ?? []) this.arm(timer);
  }

  private arm(timer: TimerMonitor): void {
    const { id, triggerAfterSeconds: seconds } = timer;
    this.armed.get(id)?.();
    const cancel = setLongTimeout(() => {
      if (!this.isSessionActive || this.armed.get(id) !== cancel) return;
      this.armed.delete(id);
      logger.debug(`Timer triggered: ${id} after ${seconds}s`);
      this.report({ type: "timer", id });
      if (timer.repeat && this.isSessionActive) this.arm(timer);
    }, seconds * 1000);
    this.armed.set(id, cancel);
    logger.debug(`Scheduled timer: ${id} in ${seconds}s`);
  }

  private report(event: MonitorEvent): void {
    const failed = (error: unknown) => logger.error("Monitor event callback failed:", error);
    try {
      const result = this.onEvent(event);
      if (result instanceof Promise) result.catch(failed);
    } catch (error) {
      failed(error);
    }
  }

  private cancelAll(): void {
    for (const cancel of this.armed.values()) cancel();
    this.armed.clear();
  }
}
