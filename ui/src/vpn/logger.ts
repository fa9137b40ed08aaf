import { Logger } from "@/utils/Logger";

/** The VPN engine's one logger: the daemon adapter, the builder and the monitors. */
export const logger = new Logger("wireguard", "info");
