import type { ColorRole } from "@/theme/colors";

/** The badge text key and colour of each subscription status. */
export const SUBSCRIPTION_BADGES: Record<string, { key: string; color: ColorRole }> = {
  active: { key: "account.statusActive", color: "primary" },
  "pending-cancel": { key: "account.statusPendingCancel", color: "textWarning" },
  cancelled: { key: "account.statusCancelled", color: "textError" },
  expired: { key: "account.statusExpired", color: "textError" },
  pending: { key: "account.statusPending", color: "textSecondary" },
  "on-hold": { key: "account.statusOnHold", color: "textSecondary" },
  trash: { key: "account.statusDeleted", color: "textSecondary" },
};
