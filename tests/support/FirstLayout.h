#pragma once

// The tables of the first version of the register, as SQLite statements: the five tables and
// nothing more (no log, no issue details, no roles), for tests of what opening such a file does.
namespace FirstLayout {

inline const char* const kSqliteTables[] = {
    "CREATE TABLE t_person (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 人员姓名 TEXT, 人员性别 "
    "TEXT, 人员年龄 TEXT, 出生年月 DATE, 前工作单位 TEXT, 人员职称 TEXT, 下岗时间 DATE, "
    "下岗原因 TEXT, 所在城市 TEXT, 所在区 TEXT, 详细地址 TEXT, 邮政编码 TEXT, 家庭电话 TEXT, "
    "手机 TEXT, 登记时间 DATE, 证件类型 TEXT, 证件号码 TEXT, 是否办理 BOOLEAN, 备注 TEXT)",
    "CREATE TABLE t_level (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 职称名称 TEXT)",
    "CREATE TABLE t_type (编号 INTEGER PRIMARY KEY AUTOINCREMENT, 类型名称 TEXT, 类型简介 TEXT)",
    "CREATE TABLE t_favour (人员编号 TEXT, 类型编号 INTEGER)",
    "CREATE TABLE t_user (用户名 TEXT, 密码 TEXT, 注册时间 DATE)",
};

}  // namespace FirstLayout
