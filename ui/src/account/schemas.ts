// The account service's requests and answers. Each endpoint has a pair
// {request, response}; a record keeps only the keys its schema names.
import { z } from "zod";

import { isEmailAddress } from "./validators";

// The page's policy forbids eval, which zod's compiled validators use.
z.config({ jitless: true });

/** An e-mail address by the forms' own rule: what a form lets through is sent. */
export const emailSchema = z.string().refine(isEmailAddress, { error: "Invalid email address" });

/** 32 bytes in base64: 42 characters of the alphabet, then 2 of it or "=". */
export const wireguardKeySchema = z.string().regex(/^[A-Za-z0-9+/]{42}[A-Za-z0-9+/=]{2}$/);

export const subscriptionDateSchema = z.object({
  start: z.string().nullable(),
  next_payment: z.string().nullable(),
  cancelled: z.string().nullable(),
  end: z.string().nullable(),
});

export const productSchema = z
  .object({ slug: z.string(), name: z.string(), connections: z.number() })
  .nullable();

export const subscriptionSchema = z.object({
  status: z.enum([
    "active",
    "pending-cancel",
    "cancelled",
    "expired",
    "pending",
    "on-hold",
    "trash",
  ]),
  date: subscriptionDateSchema,
  product: productSchema,
});

export const userDataSchema = z.object({
  login: z.string().nullable(),
  email: emailSchema.nullable(),
  subscriptions: z.array(subscriptionSchema),
});

export const quotaSchema = z.object({
  exceeded: z.boolean(),
  time: z.object({ usedSeconds: z.number(), limitSeconds: z.number() }).optional(),
  traffic: z.object({ usedBytes: z.number(), limitBytes: z.number() }).optional(),
});

/** One node of the server tree: a country, a city or a server. */
export interface VpnLocation {
  type: "country" | "city" | "server";
  id: string;
  name: string;
  free: boolean;
  ip?: string | null;
  ipv6?: string | null;
  key?: string;
  speed?: number;
  load?: number;
  score?: number;
  children: VpnLocation[];
}

export const vpnLocationSchema: z.ZodType<VpnLocation> = z.object({
  type: z.enum(["country", "city", "server"]),
  id: z.string(),
  name: z.string(),
  free: z.boolean(),
  ip: z.string().nullable().optional(),
  ipv6: z.string().nullable().optional(),
  key: z.string().optional(),
  speed: z.number().optional(),
  load: z.number().optional(),
  score: z.number().optional(),
  get children() {
    return z.array(vpnLocationSchema);
  },
});

export const wireguardDataSchema = z.object({
  port: z.number(),
  presharedKey: z.string().max(44),
  addresses: z.array(z.string()),
  peerAddresses: z.array(z.string()),
});

export const appDataResponseSchema = z.object({
  locations: z.array(vpnLocationSchema),
  shadowsocks: z
    .object({ method: z.literal("aes-256-gcm"), password: z.string(), port: z.number() })
    .nullable()
    .optional(),
  openvpn: z
    .object({
      forceDisconnect: z.boolean(),
      domain: z.string().nullable(),
      freeDomain: z.string().nullable(),
      config: z.string(),
      username: z.string(),
      password: z.string(),
    })
    .nullable()
    .optional(),
  wireguard: wireguardDataSchema.nullable().optional(),
  quota: quotaSchema.optional(),
});

export const apiErrorSchema = z.object({ error: z.string() });

/** A password being set: one sign-in can use, which trims what it sends. */
const newPasswordSchema = z
  .string()
  .min(8)
  .refine((password) => password === password.trim(), "Starts or ends with a blank");

const emptyRecord = z.object({});
const messageAnswer = z.object({ message: z.string() });
const tokenAnswer = z.object({ token: z.string() });

export const apiInfosSchema = {
  request: z.object({
    reason: z.string().max(100),
    wireguard: z.object({ publicKey: wireguardKeySchema }).optional(),
  }),
  response: z.object({
    // An answer may leave the user out; then the stores keep the record they hold.
    user: userDataSchema.nullable().optional(),
    vpn: appDataResponseSchema,
    app: z
      .object({
        trackingId: z.string().optional(),
        storeReview: z.object({ id: z.string() }).optional(),
      })
      .optional(),
  }),
};

export const apiDeviceRegisterSchema = {
  request: z.object({
    platform: z.enum(["android", "ios", "windows", "linux", "macos"]),
    publicKey: wireguardKeySchema,
    presharedKey: wireguardKeySchema.optional(),
    name: z.string().max(100),
  }),
  response: tokenAnswer,
};

export const apiLoginSchema = {
  request: z.object({ email: z.string(), password: z.string() }),
  response: tokenAnswer,
};

export const apiLogoutSchema = {
  request: emptyRecord,
  response: z.looseObject({}),
};

export const apiForgotPasswordSchema = {
  request: z.object({ email: emailSchema }),
  response: messageAnswer,
};

export const apiResetPasswordSchema = {
  request: z.object({ token: z.string(), password: newPasswordSchema }),
  response: z.object({ message: z.string(), token: z.string().optional() }),
};

export const apiChangePasswordSchema = {
  request: z.object({ current_password: z.string(), new_password: newPasswordSchema }),
  response: messageAnswer,
};

export const apiRegisterSchema = {
  request: z.object({ email: emailSchema, password: newPasswordSchema }),
  response: messageAnswer,
};

export const apiCreateConnectCodeSchema = {
  request: emptyRecord,
  // The expiry ends the status polling: an answer without a readable one is refused.
  response: z.object({ code: z.string(), expires_at: z.iso.datetime({ offset: true }) }),
};

export const apiConnectCodeStatusSchema = {
  request: z.object({ code: z.string() }),
  response: z.object({
    status: z.enum(["pending", "connected", "expired", "invalid"]),
    token: z.string().optional(),
  }),
};

export const apiConnectCodeConnectSchema = {
  request: z.object({ code: z.string() }),
  response: messageAnswer,
};

/** An endpoint's pair; `request` sees the body, `response` the answer. */
export interface ApiSchema<Req, Res> {
  request: z.ZodType<Req>;
  response: z.ZodType<Res>;
}

export type UserData = z.infer<typeof userDataSchema>;
export type Subscription = z.infer<typeof subscriptionSchema>;
export type Quota = z.infer<typeof quotaSchema>;
export type WireguardData = z.infer<typeof wireguardDataSchema>;
export type AppDataResponse = z.infer<typeof appDataResponseSchema>;
export type ApiInfos = z.infer<typeof apiInfosSchema.response>;
