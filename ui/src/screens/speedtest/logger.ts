import { Logger } from "@/utils/Logger";

export const logger = new Logger("speedtest", "debug");
