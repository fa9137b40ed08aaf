export { KillSwitchScreen as default } from "@/screens/settings/KillSwitchScreen";
