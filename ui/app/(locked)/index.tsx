export { FreeUsageExceededScreen as default } from "@/screens/free-usage-exceeded/FreeUsageExceededScreen";
