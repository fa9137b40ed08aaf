import { makeObservable, observable } from "mobx";

import { NO_QUOTA, type QuotaState } from "@/vpn/monitorConfig";

/** The account store's surface used by routes; the account client comes later. */
export class UserStore {
  readonly storeName = "user";
  freeUsageExceeded = false;

  constructor(_root?: unknown) {
    makeObservable(this, { freeUsageExceeded: observable });
  }

  async init(): Promise<void> {}

  // Seam for the VPN store until the account client lands: no subscription, no refresh.
  get quotaState(): QuotaState {
    return NO_QUOTA;
  }
  async update(_reason: string): Promise<void> {}
}
