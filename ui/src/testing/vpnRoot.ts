// The stores around a VPN store, as far as it uses them: real texts, recorded
// toasts and account refreshes, a quota state a test can change.
import { observable, runInAction } from "mobx";

import { I18nStore } from "@/stores/I18nStore";
import type { VpnRoot } from "@/stores/VpnStore";
import { NO_QUOTA, type QuotaState } from "@/vpn/monitorConfig";

export interface FakeVpnRoot extends VpnRoot {
  readonly i18n: I18nStore;
  readonly toasts: { type: "error" | "info"; text: string }[];
  readonly refreshes: string[];
  readonly daemonInstall: { installedVersion: string | null; showModal: boolean } | null;
  setQuota(quota: QuotaState): void;
  /** Runs at each account refresh, as the answer would arrive. */
  onRefresh: ((reason: string) => void) | null;
}

export function fakeVpnRoot(
  i18n: I18nStore = new I18nStore(),
  options: { daemonInstall?: boolean } = {},
): FakeVpnRoot {
  const toasts: FakeVpnRoot["toasts"] = [];
  const refreshes: string[] = [];
  const quota = observable.box<QuotaState>(NO_QUOTA);
  const root: FakeVpnRoot = {
    i18n,
    toasts,
    refreshes,
    toast: {
      error: (text) => toasts.push({ type: "error", text }),
      info: (text) => toasts.push({ type: "info", text }),
    },
    user: {
      get quotaState() {
        return quota.get();
      },
      update: async (reason) => {
        refreshes.push(reason);
        root.onRefresh?.(reason);
      },
    },
    daemonInstall: options.daemonInstall
      ? observable({ installedVersion: null as string | null, showModal: false })
      : null,
    setQuota: (next) => runInAction(() => quota.set(next)),
    onRefresh: null,
  };
  return root;
}
