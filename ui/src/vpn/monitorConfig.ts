// Session timers from the account's quota state: warnings before a
// subscription ends, and the end itself, which turns the VPN off.

export interface TimerMonitor {
  id: string;
  triggerAfterSeconds: number;
  repeat?: boolean;
}

export interface TrafficMonitor {
  id: string;
  triggerAtBytes: number;
  direction: "RX" | "TX" | "BOTH";
}

export interface MonitorConfig {
  timers: TimerMonitor[];
  trafficMonitors: TrafficMonitor[];
}

export interface MonitorEvent {
  type: "timer" | "traffic";
  id: string;
}

/** What the account store knows of the user's allowance. */
export interface QuotaState {
  isPremium: boolean;
  /** Milliseconds since 1970. */
  subscriptionExpiresAt?: number;
  freeTimeLimitSeconds?: number;
  usedTimeSeconds: number;
  freeTrafficLimitBytes?: number;
  usedTrafficBytes: number;
}

export const NO_QUOTA: QuotaState = { isPremium: false, usedTimeSeconds: 0, usedTrafficBytes: 0 };

export function buildMonitorConfig(quota: QuotaState, now: number = Date.now()): MonitorConfig {
  const timers: TimerMonitor[] = [];
  const expiry = quota.subscriptionExpiresAt;
  if (quota.isPremium && expiry !== undefined) {
    const remaining = Math.floor((expiry - now) / 1000);
    if (remaining <= 0) {
      timers.push({ id: "subscription_expired", triggerAfterSeconds: 1 });
    } else {
      if (remaining - 3600 > 0) {
        timers.push({ id: "subscription_warning_1h", triggerAfterSeconds: remaining - 3600 });
      }
      if (remaining - 300 > 0) {
        timers.push({ id: "subscription_warning_5min", triggerAfterSeconds: remaining - 300 });
      }
      timers.push({ id: "subscription_expired", triggerAfterSeconds: remaining });
    }
  }
  return { timers, trafficMonitors: [] };
}
